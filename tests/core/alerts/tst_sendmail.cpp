/*
 * Tests the e-mail alert path: SendMail with a CurlMailTransport against a local SmtpTestServer on
 * loopback. initTestCase creates a certificate in a temporary folder and exports its path in
 * kSmtpCaFileVariable, so the transport trusts the test server. configure stores the channel,
 * server, port, addresses and login through AlertSettings. sendAlert then builds a fresh SendMail
 * over those settings for each send, with a RecordingRunner and a fixed clock. The server logs
 * each login and mail as JSON objects, which records() returns by kind. The tests check STARTTLS,
 * plain text, refused logins, certificate checks, implicit TLS, a silent server and settings that
 * select no channel.
 */
#include "AlertDoubles.h"
#include "SmtpTestServer.h"
#include "core/alerts/MailMessage.h"
#include "core/alerts/SendMail.h"
#include "core/jobs/BackUpJob.h"
#include "core/text/Texts.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace mirtavel;
using namespace Qt::StringLiterals;
using testing::SmtpTestServer;

namespace {

// A loopback port that accepts connections but never says a word.
class SilentListener
{
public:
    // sin_port is left at 0, so the kernel picks a free loopback port, and getsockname reads that
    // port back. If any step fails, m_port stays 0, which the test checks for.
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        auto* generic = reinterpret_cast<sockaddr*>(&address);
        // Connections complete in the kernel's backlog of 4, but nothing ever calls accept or
        // writes. A client therefore waits for a greeting that never comes.
        if (::bind(m_fd, generic, length) == 0 && ::listen(m_fd, 4) == 0 &&
            ::getsockname(m_fd, generic, &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    // Copying is deleted, so only one object ever owns and closes the descriptor.
    ~SilentListener() { ::close(m_fd); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// Limits given to SendMail::setLimits in every send, unless a test passes its own.
constexpr SmtpLimits kShortLimits{2000, 4000};

} // namespace

class TestSendMail : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_certs;
    QTemporaryDir m_work;
    // A fixed time, so composed mails do not depend on the real clock.
    FixedClock m_clock{QDateTime(QDate(2026, 12, 12), QTime(10, 0))};

    QString caFile() const { return m_certs.path() + u"/cert.pem"_s; }

    // Alert settings for an e-mail through the local server.
    void configure(SettingsStore& store, int port, const QString& user, const QString& password)
    {
        // Message "1" selects the e-mail channel. Each store returns an empty text when it accepts
        // the value.
        AlertSettings settings = AlertSettings::forLanguageInForce(store);
        QCOMPARE(settings.store(AlertKey::Message, u"1"_s), QString());
        QCOMPARE(settings.store(AlertKey::SmtpServer, u"127.0.0.1"_s), QString());
        QCOMPARE(settings.store(AlertKey::SmtpPort, QString::number(port)), QString());
        // Sender and recipient are stored in mixed case; messageAsReceived expects both in lower
        // case in the envelope and the headers.
        QCOMPARE(settings.store(AlertKey::SmtpSender, u"Backup@Example.com"_s), QString());
        QCOMPARE(settings.store(AlertKey::Email, u"Owner@Example.org"_s), QString());
        // Empty user and password mean no login, which startTlsWhenOfferedWithoutLogin and
        // noLoginInClear rely on.
        QCOMPARE(settings.store(AlertKey::SmtpUser, user), QString());
        QCOMPARE(settings.store(AlertKey::SmtpPassword, password), QString());
    }

    AlertOutcome sendAlert(SettingsStore& store, const QString& message,
                           const SmtpLimits& limits = kShortLimits)
    {
        const AlertSettings settings = AlertSettings::forLanguageInForce(store);
        // Each send gets its own transport and runner, so nothing is kept between calls.
        CurlMailTransport transport;
        RecordingRunner runner;
        SendMail sender(settings, transport, runner, m_clock, u"thispc"_s);
        sender.setLimits(limits);
        return sender.SendAlert(BackUpJob{}, message);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(testing::makeCertificate(m_certs.path()));
        // The path is only known once m_certs exists, so it is exported here and not at
        // construction.
        qputenv(kSmtpCaFileVariable, caFile().toLocal8Bit());
    }
    void cleanup()
    {
        // Clears the server records and the config from m_work, so each test sees only its own
        // mails and settings.
        QDir(m_work.path()).removeRecursively();
        QDir().mkpath(m_work.path());
        setDefaultLang(kLanguageNotChosen);
        // Exported again because certificateIsChecked unsets it.
        qputenv(kSmtpCaFileVariable, caFile().toLocal8Bit());
    }

    void messageAsReceived_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("messageText");
        // Each row pairs a language with the ResText number of the alert text, checking that
        // Portuguese and English texts arrive intact.
        QTest::newRow("pt media") << int(kPortuguese) << 255;
        QTest::newRow("en archive") << int(kEnglish) << 265;
    }
    void messageAsReceived()
    {
        QFETCH(int, language);
        QFETCH(int, messageText);
        setDefaultLang(static_cast<std::int16_t>(language));
        SmtpTestServer server;
        QVERIFY(server.start(SmtpTestServer::Mode::StartTls, m_certs.path(), m_work.path(),
                             u"joe"_s, u" Pa\"ss; $(x) "_s));
        SettingsStore store(m_work.path() + u"/config"_s);
        configure(store, server.port(), u"Joe"_s, u" Pa\"ss; $(x) "_s);

        const AlertOutcome outcome = sendAlert(store, ResText(messageText));
        QVERIFY2(outcome.sent, qPrintable(outcome.error));
        QCOMPARE(outcome.channel, AlertChannel::Email);

        const QList<QJsonObject> logins = server.records(u"auth"_s);
        QCOMPARE(logins.size(), 1);
        QCOMPARE(logins.first().value(u"tls"_s).toBool(), true);
        // The password, unlike the login, is not lower-cased.
        QCOMPARE(logins.first().value(u"login"_s).toString(), u"joe"_s);
        QCOMPARE(logins.first().value(u"password"_s).toString(), u" Pa\"ss; $(x) "_s);

        const QList<QJsonObject> mails = server.records(u"mail"_s);
        QCOMPARE(mails.size(), 1);
        const QJsonObject& mail = mails.first();
        // mail_from and rcpt_tos are the envelope addresses; from_addr and to_addr come from the
        // headers. All four are lower-cased.
        QCOMPARE(mail.value(u"mail_from"_s).toString(), u"backup@example.com"_s);
        QCOMPARE(mail.value(u"rcpt_tos"_s).toArray(), QJsonArray{u"owner@example.org"_s});
        QCOMPARE(mail.value(u"from_name"_s).toString(), u"Mirtavel v4.0"_s);
        QCOMPARE(mail.value(u"from_addr"_s).toString(), u"backup@example.com"_s);
        QCOMPARE(mail.value(u"to_name"_s).toString(), u"Lumbrac Sistemas"_s);
        QCOMPARE(mail.value(u"to_addr"_s).toString(), u"owner@example.org"_s);
        QCOMPARE(mail.value(u"subject"_s).toString(), ResText(303));
        // The server records the body in base64, so it is decoded before comparison.
        const QByteArray body =
            QByteArray::fromBase64(mail.value(u"body_b64"_s).toString().toLatin1());
        // The body is ResText(254), a blank line made of two CRLFs, and then the alert text.
        QCOMPARE(body, (ResText(254) + u"\r\n\r\n"_s + ResText(messageText)).toUtf8());
        QCOMPARE(mail.value(u"tls"_s).toBool(), true);
        const QJsonArray headers = mail.value(u"headers"_s).toArray();
        for (const QString& name : {u"Date"_s, u"Message-ID"_s, u"MIME-Version"_s,
                                    u"Content-Type"_s, u"Content-Transfer-Encoding"_s})
            QVERIFY2(headers.contains(name), qPrintable(name));
    }

    void startTlsWhenOfferedWithoutLogin()
    {
        setDefaultLang(kEnglish);
        SmtpTestServer server;
        QVERIFY(server.start(SmtpTestServer::Mode::StartTls, m_certs.path(), m_work.path()));
        SettingsStore store(m_work.path() + u"/config"_s);
        configure(store, server.port(), QString(), QString());
        const AlertOutcome outcome = sendAlert(store, u"x"_s);
        QVERIFY2(outcome.sent, qPrintable(outcome.error));
        // With no login configured, the server's STARTTLS offer is still taken, and no AUTH is
        // sent.
        QCOMPARE(server.records(u"mail"_s).value(0).value(u"tls"_s).toBool(), true);
        QVERIFY(server.records(u"auth"_s).isEmpty());
    }

    void noLoginInClear()
    {
        setDefaultLang(kEnglish);
        SmtpTestServer server; // offers AUTH, but no STARTTLS
        QVERIFY(server.start(SmtpTestServer::Mode::Plain, m_certs.path(), m_work.path(), u"joe"_s,
                             u"secret"_s));
        SettingsStore store(m_work.path() + u"/config"_s);
        configure(store, server.port(), u"joe"_s, u"secret"_s);
        const AlertOutcome outcome = sendAlert(store, u"x"_s);
        // A login is configured but the server offers no STARTTLS, so the send fails before any
        // credentials or mail go out.
        QVERIFY(!outcome.sent);
        QVERIFY(!outcome.error.isEmpty());
        QVERIFY(server.records(u"auth"_s).isEmpty());
        QVERIFY(server.records(u"mail"_s).isEmpty());

        // Without a login the mail goes in clear, as the server offers nothing better.
        configure(store, server.port(), QString(), QString());
        QVERIFY(sendAlert(store, u"x"_s).sent);
        QCOMPARE(server.records(u"mail"_s).value(0).value(u"tls"_s).toBool(), false);
    }

    void refusedLogin()
    {
        setDefaultLang(kEnglish);
        SmtpTestServer server;
        QVERIFY(server.start(SmtpTestServer::Mode::StartTls, m_certs.path(), m_work.path(),
                             u"joe"_s, u"right"_s));
        SettingsStore store(m_work.path() + u"/config"_s);
        configure(store, server.port(), u"joe"_s, u"WrongSecret"_s);
        const AlertOutcome outcome = sendAlert(store, u"x"_s);
        QVERIFY(!outcome.sent);
        QVERIFY(!outcome.error.isEmpty());
        // The error carries the server's reply code but must not contain the configured password.
        QVERIFY2(outcome.error.contains(u"535"_s), qPrintable(outcome.error));
        QVERIFY(!outcome.error.contains(u"WrongSecret"_s));
        QCOMPARE(server.records(u"auth"_s).size(), 1);
        QVERIFY(server.records(u"mail"_s).isEmpty());
    }

    void certificateIsChecked()
    {
        setDefaultLang(kEnglish);
        // Without the test authority the server certificate fails verification, so no credentials
        // are ever sent.
        qunsetenv(kSmtpCaFileVariable); // the test's own authority is not trusted now
        SmtpTestServer server;
        QVERIFY(server.start(SmtpTestServer::Mode::StartTls, m_certs.path(), m_work.path(),
                             u"joe"_s, u"right"_s));
        SettingsStore store(m_work.path() + u"/config"_s);
        configure(store, server.port(), u"joe"_s, u"right"_s);
        QVERIFY(!sendAlert(store, u"x"_s).sent);
        QVERIFY(server.records(u"auth"_s).isEmpty());
    }

    // Port 465 is implicit TLS; the server here listens elsewhere, so the
    // request is made by hand with the same scheme.
    void implicitTls()
    {
        SmtpTestServer server;
        QVERIFY(server.start(SmtpTestServer::Mode::Implicit, m_certs.path(), m_work.path(),
                             u"joe"_s, u"right"_s));
        SmtpRequest request;
        // The smtps scheme together with SmtpTls::Implicit makes TLS start on connect, with no
        // STARTTLS step.
        request.url = u"smtps://127.0.0.1"_s;
        request.port = server.port();
        request.tls = SmtpTls::Implicit;
        request.userName = u"joe"_s;
        request.password = u"right"_s;
        request.caFile = caFile();
        request.senderAddress = u"a@example.com"_s;
        request.recipientAddress = u"b@example.com"_s;
        request.limits = kShortLimits;
        MailMessage mail{request.senderAddress, u"S"_s,   request.recipientAddress, u"R"_s,
                         u"subject"_s,          u"body"_s};
        CurlMailTransport transport;
        // composeMail gets the fixed clock time and the id "id". An empty return from send means
        // the mail was accepted.
        QCOMPARE(transport.send(request, composeMail(mail, m_clock.now(), u"id"_s)), QString());
        QCOMPARE(server.records(u"auth"_s).value(0).value(u"tls"_s).toBool(), true);
        QCOMPARE(server.records(u"mail"_s).size(), 1);
    }

    void deadServerReturnsQuietly()
    {
        setDefaultLang(kEnglish);
        SilentListener silent;
        QVERIFY(silent.port() > 0);
        SettingsStore store(m_work.path() + u"/config"_s);
        configure(store, silent.port(), QString(), QString());
        // Passes its own limits instead of kShortLimits. The send must fail with an error and not
        // hang against the silent port.
        const AlertOutcome outcome = sendAlert(store, u"x"_s, SmtpLimits{1000, 1500});
        QVERIFY(!outcome.sent);
        QVERIFY(!outcome.error.isEmpty());
    }

    void noChannelSendsNothing_data()
    {
        // Rows with values are written raw through setValue, bypassing AlertSettings::store. This
        // lets the test store values such as "mail" and "3" that select no channel.
        QTest::addColumn<QString>("message"); // "-": absent
        QTest::newRow("absent") << u"-"_s;
        QTest::newRow("none") << u"0"_s;
        QTest::newRow("not a number") << u"mail"_s;
        QTest::newRow("unknown") << u"3"_s;
    }
    void noChannelSendsNothing()
    {
        QFETCH(QString, message);
        setDefaultLang(kEnglish);
        SettingsStore store(m_work.path() + u"/config"_s);
        const AlertSettings settings = AlertSettings::forLanguageInForce(store);
        if (message != u"-"_s)
            store.setValue(settings.application(), alertSection(), u"Message"_s, message);
        RecordingTransport transport;
        RecordingRunner runner;
        SendMail sender(settings, transport, runner, m_clock, u"thispc"_s);
        // With no channel, neither the transport nor the runner receives anything.
        QVERIFY(!sender.SendAlert(BackUpJob{}, u"x"_s).sent);
        QVERIFY(transport.messages.isEmpty());
        QVERIFY(runner.requests.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSendMail)
#include "tst_sendmail.moc"
