/*
 * Drives the program named by MIRTAVEL_CLI as a child process, with its settings, data and SMTP
 * certificate file pointed into temporary folders. Before each test the home folder is emptied.
 * The test then issues alerts and lang commands through cli() and checks the exit code, the
 * printed text and the settings files written. For sending, it also checks what a local SMTP
 * server, or programs placed first on PATH, received. Small helpers set one key per run and read a
 * settings file back as raw bytes.
 */
#include "SmtpTestServer.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using testing::SmtpTestServer;

namespace {

// Result of one run; exitCode stays -1 when the process did not start or finish in time, so such a
// run fails any comparison with a real code.
struct CliResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

// mirtavel-cli alerts and lang, run as built, with the settings in a
// temporary XDG_CONFIG_HOME.
class TestCliAlerts : public QObject
{
    Q_OBJECT

private:
    // m_home holds the config, data and bin folders below it; m_certs holds the certificate made
    // once in initTestCase and named in every run's environment.
    QTemporaryDir m_home;
    QTemporaryDir m_certs;
    // LANG for the next run; some tests switch it to a Portuguese locale and init sets it back.
    QString m_lang = u"C.UTF-8"_s;
    // Empty keeps the inherited PATH; otherwise it replaces PATH so the programs in bin() are
    // found first.
    QString m_path;

    QString configFolder() const { return m_home.path() + u"/config/mirtavel"_s; }
    QString bin() const { return m_home.path() + u"/bin"_s; }

    CliResult cli(const QStringList& args, const QByteArray& input = QByteArray())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_CONFIG_HOME"_s, m_home.path() + u"/config"_s);
        env.insert(u"MIRTAVEL_HOME"_s, m_home.path() + u"/data"_s);
        env.insert(u"LANG"_s, m_lang);
        // LC_ALL and LC_MESSAGES take precedence over LANG for messages, so they are removed to
        // leave LANG alone deciding the language.
        env.remove(u"LC_ALL"_s);
        env.remove(u"LC_MESSAGES"_s);
        env.insert(u"MIRTAVEL_SMTP_CA_FILE"_s, m_certs.path() + u"/cert.pem"_s);
        if (!m_path.isEmpty())
            env.insert(u"PATH"_s, m_path);
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(qEnvironmentVariable("MIRTAVEL_CLI"), args);
        CliResult result;
        if (!process.waitForStarted(10000))
            return result;
        // Input is written to stdin and the channel closed, so a command that reads a value gets
        // end of input instead of waiting out the 60-second limit.
        process.write(input);
        process.closeWriteChannel();
        if (!process.waitForFinished(60000))
            return result;
        result.exitCode = process.exitCode();
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    QByteArray settingsFile(const QString& name) const
    {
        QFile file(configFolder() + u"/"_s + name);
        // A missing or unreadable file reads as empty bytes, so the contains() checks on it fail
        // instead of the helper.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void setAlert(const QString& key, const QString& value)
    {
        const CliResult set = cli({u"alerts"_s, u"set"_s, key, value});
        QVERIFY2(set.exitCode == 0, qPrintable(set.err));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!qEnvironmentVariableIsEmpty("MIRTAVEL_CLI"));
        QVERIFY(testing::makeCertificate(m_certs.path()));
    }
    void init()
    {
        // Removes everything from the previous test, settings included, then remakes bin for the
        // tests that put programs there.
        QDir(m_home.path()).removeRecursively();
        QDir().mkpath(bin());
        m_lang = u"C.UTF-8"_s;
        m_path.clear();
    }

    void languageFollowsTheLocaleUntilStored()
    {
        QCOMPARE(cli({u"lang"_s}).out, u"en (900), from the locale (nothing stored)\n"_s);
        m_lang = u"pt_BR.UTF-8"_s;
        QCOMPARE(cli({u"lang"_s}).out, u"pt (0), from the locale (nothing stored)\n"_s);
        // Only reading the language must not create the settings folder.
        QVERIFY(!QFile::exists(configFolder()));

        m_lang = u"C.UTF-8"_s;
        QCOMPARE(cli({u"lang"_s, u"pt"_s}).exitCode, 0);
        // The stored form uses CRLF line ends and the number 0 for pt.
        QVERIFY(settingsFile(u"mirtavel.ini"_s).contains("[Lang]\r\nDefaultLang=0\r\n"));
        QCOMPARE(cli({u"lang"_s}).out, u"pt (0), stored\n"_s);
        QVERIFY(cli({u"alerts"_s, u"show"_s}).out.contains(u"BackUp automático"_s));
        // An unknown language code is a usage error, exit 64.
        QCOMPARE(cli({u"lang"_s, u"fr"_s}).exitCode, 64);
    }

    void setAndShow()
    {
        // The blanks and capitals are given on purpose: the stored e-mail is expected trimmed and
        // lower-cased.
        setAlert(u"email"_s, u" Owner@Example.ORG "_s);
        setAlert(u"Email_SMTP_PORT"_s, u" 587 "_s);
        // The password key takes its value from stdin, not the command line; its blanks survive
        // and it must not be echoed.
        const CliResult password =
            cli({u"alerts"_s, u"set"_s, u"Email_SMTP_USR1"_s}, " My Secret \n");
        QCOMPARE(password.exitCode, 0);
        QVERIFY(!password.out.contains(u"Secret"_s));

        const CliResult onCommandLine =
            cli({u"alerts"_s, u"set"_s, u"Email_SMTP_USR1"_s, u"other"_s});
        // Giving the password as an argument is refused as a usage error, and the stored value
        // stays the one read from stdin.
        QCOMPARE(onCommandLine.exitCode, 64);
        // Message rejects the value 9 with exit 1, while an unknown key is a usage error with exit
        // 64; neither is written.
        QCOMPARE(cli({u"alerts"_s, u"set"_s, u"Message"_s, u"9"_s}).exitCode, 1);
        QCOMPARE(cli({u"alerts"_s, u"set"_s, u"NoSuchKey"_s, u"1"_s}).exitCode, 64);

        const QByteArray stored = settingsFile(u"Automatic%20BackUp.ini"_s);
        QVERIFY(stored.contains("Email=owner@example.org\r\n"));
        QVERIFY(stored.contains("Email_SMTP_PORT=587\r\n"));
        // The password keeps its blanks at both ends, quoted in the file.
        QVERIFY(stored.contains("Email_SMTP_USR1=\" My Secret \"\r\n"));
        QVERIFY(!stored.contains("other") && !stored.contains("Message"));
        struct stat info = {};
        QCOMPARE(
            ::stat(QFile::encodeName(configFolder() + u"/Automatic%20BackUp.ini"_s).constData(),
                   &info),
            0);
        // The file holding the password must be readable and writable by its owner only.
        QCOMPARE(info.st_mode & 0777, 0600u);

        const CliResult show = cli({u"alerts"_s, u"show"_s});
        QCOMPARE(show.exitCode, 0);
        // show reports only that the password is set, never its value; NETSEND and Message show
        // their defaults.
        QVERIFY(show.out.contains(u"Email_SMTP_USR1  (set)\n"_s));
        QVERIFY(show.out.contains(u"NETSEND          Yourcomputername\n"_s));
        QVERIFY(show.out.contains(u"Message          0 (Do not send an alert message.)\n"_s));
        QVERIFY(!show.out.contains(u"Secret"_s));
    }

    void testSendsAnEmail()
    {
        // The Portuguese locale makes the mail subject and body Portuguese, as checked below.
        m_lang = u"pt_BR.UTF-8"_s;
        SmtpTestServer server;
        QVERIFY(server.start(SmtpTestServer::Mode::StartTls, m_certs.path(), m_home.path(),
                             u"joe"_s, u"S3cret!"_s));
        setAlert(u"Message"_s, u"1"_s);
        setAlert(u"Email_SMTP"_s, u"127.0.0.1"_s);
        setAlert(u"Email_SMTP_PORT"_s, QString::number(server.port()));
        setAlert(u"Email_SMTP_ORIG"_s, u"backup@example.com"_s);
        setAlert(u"Email"_s, u"owner@example.org"_s);
        setAlert(u"Email_SMTP_USER"_s, u"joe"_s);
        // The user and password match those the server was started with, so the mail is accepted.
        QCOMPARE(cli({u"alerts"_s, u"set"_s, u"Email_SMTP_USR1"_s}, "S3cret!\n").exitCode, 0);

        const CliResult sent = cli({u"alerts"_s, u"test"_s, u"Falha na cópia"_s});
        QVERIFY2(sent.exitCode == 0, qPrintable(sent.err));
        QCOMPARE(sent.out, u"alert sent by e-mail to owner@example.org\n"_s);
        const QList<QJsonObject> mails = server.records(u"mail"_s);
        QCOMPARE(mails.size(), 1);
        QCOMPARE(mails.first().value(u"subject"_s).toString(), u"Aviso de erro no backup!"_s);
        // The body arrives base64 encoded; it must end with the fixed text followed by the message
        // given on the command line.
        QVERIFY(QByteArray::fromBase64(mails.first().value(u"body_b64"_s).toString().toLatin1())
                    .endsWith(u"LOG do Mirtavel.\r\n\r\nFalha na cópia"_s.toUtf8()));

        // A wrong password is still stored without complaint; the failure shows only when sending.
        QCOMPARE(cli({u"alerts"_s, u"set"_s, u"Email_SMTP_USR1"_s}, "wrong\n").exitCode, 0);
        const CliResult refused = cli({u"alerts"_s, u"test"_s});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY(refused.err.startsWith(u"mirtavel-cli: alert not sent: "_s));
        // The error must not repeat the password, and the server must still hold just the first
        // mail.
        QVERIFY(!refused.err.contains(u"wrong"_s));
        QCOMPARE(server.records(u"mail"_s).size(), 1);
    }

    void testSendsANetworkMessage()
    {
        QVERIFY(testing::makeStandIn(bin(), u"wall"_s));
        QVERIFY(testing::makeStandIn(bin(), u"notify-send"_s));
        // With bin() first on PATH, the cli runs the programs made there, which record their input
        // and arguments for the checks below.
        m_path = bin() + u":/usr/bin:/bin"_s;
        setAlert(u"Message"_s, u"2"_s);
        setAlert(u"NETSEND"_s, u"*"_s);
        // Quotes, a semicolon and command substitution would change if a shell interpreted them,
        // so the exact comparisons show the message is passed as plain data.
        const QString message = u"it's \"x\"; $(reboot) `id`"_s;
        const CliResult sent = cli({u"alerts"_s, u"test"_s, message});
        QVERIFY2(sent.exitCode == 0, qPrintable(sent.err));
        QCOMPARE(testing::standInInput(bin(), u"wall"_s), message.toUtf8() + '\n');
        // The message is expected as the fourth argument given to notify-send.
        QCOMPARE(
            testing::standInArguments(bin(), u"notify-send"_s).value_or(QStringList()).value(3),
            message);
    }

    void testWithoutChannelFails()
    {
        // Settings emptied by init name no channel, so a test alert has nowhere to go.
        const CliResult result = cli({u"alerts"_s, u"test"_s});
        QCOMPARE(result.exitCode, 1);
        QVERIFY(result.err.contains(u"no alert channel"_s));
    }
};

QTEST_GUILESS_MAIN(TestCliAlerts)
#include "tst_cli_alerts.moc"
