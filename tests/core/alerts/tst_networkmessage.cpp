/*
 * Tests NetworkMessage, which sends an alert text to users of this computer through wall and
 * notify-send, or to another host through ssh, and checks that SendMail starts that channel
 * without waiting for it. The three programs are fakes made by makeStandIn in a temporary folder.
 * That folder is the SystemProcessRunner's only search path. standInArguments then gives back the
 * argument list a fake received, or nothing if it never ran, and standInInput gives back the bytes
 * it read from standard input. init rebuilds the folder before each test, so no record carries
 * over from an earlier one.
 */
#include "SmtpTestServer.h"
#include "core/alerts/NetworkMessage.h"
#include "core/alerts/SendMail.h"
#include "core/jobs/BackUpJob.h"
#include "core/text/Texts.h"

#include <QTemporaryDir>
#include <QTest>

using namespace mirtavel;
using namespace Qt::StringLiterals;

namespace {

// Mail transport whose send never succeeds. It returns a non-empty text, while an empty return
// means success.
class NoMail final : public MailTransport
{
public:
    QString send(const SmtpRequest&, const QByteArray&) override { return u"no mail here"_s; }
};

// Mixes quotes, a semicolon, command substitutions, a pipe, redirections, a backslash and a glob.
// The tests expect these bytes unchanged on standard input, which shows no shell ever parses the
// text.
const QString kHostile = u"it's \"done\"; rm -rf ~ $(reboot) `id` | > & \\ *"_s;

// Creates an empty file at path and reports whether it could be opened. The file's presence is
// what lets a fake made with a release path go on.
bool writeRelease(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

// The stand-ins live in a folder that is the runner's only search path, so no
// real wall, notify-send or ssh can ever be reached.
class TestNetworkMessage : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_bin;
    QString bin() const { return m_bin.path(); }

private slots:
    void init()
    {
        // Wiped and recreated, so fakes replaced or removed by one test are back for the next.
        QDir(bin()).removeRecursively();
        QDir().mkpath(bin());
        QVERIFY(testing::makeStandIn(bin(), u"wall"_s));
        QVERIFY(testing::makeStandIn(bin(), u"notify-send"_s));
        QVERIFY(testing::makeStandIn(bin(), u"ssh"_s));
    }
    // Puts the language back after sentAlertDefaultsToEveryoneWithoutWaiting sets Portuguese, so
    // later tests start undecided.
    void cleanup() { setDefaultLang(kLanguageNotChosen); }

    void thisComputer_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        // "*" means everyone on this computer.
        QTest::newRow("everyone") << u"*"_s << u"A mídia não é válida."_s;
        // "ThisPC" differs only in case from the name "thispc" given to the channel, yet it must
        // still count as this computer.
        QTest::newRow("own name, other case") << u"ThisPC"_s << kHostile;
        // A message starting with dashes must not become options: wall gets no arguments, and
        // notify-send gets "--" before the title.
        QTest::newRow("leading dash") << u"*"_s << u"-n --help"_s;
        QTest::newRow("names a file") << u"*"_s << u"/etc/passwd"_s;
    }
    void thisComputer()
    {
        QFETCH(QString, target);
        QFETCH(QString, message);
        SystemProcessRunner runner({bin()});
        NetworkMessage channel(runner, u"thispc"_s, u"Backup error notification!"_s);
        QCOMPARE(channel.send(target, message), QString());
        // std::optional(QStringList()) means wall ran with an empty argument list. std::nullopt
        // would mean it never ran.
        QCOMPARE(testing::standInArguments(bin(), u"wall"_s), std::optional(QStringList()));
        // wall reads the message from standard input, with one newline added.
        QCOMPARE(testing::standInInput(bin(), u"wall"_s), message.toUtf8() + '\n');
        QCOMPARE(testing::standInArguments(bin(), u"notify-send"_s),
                 std::optional(QStringList{u"--app-name=Mirtavel"_s, u"--"_s,
                                           u"Backup error notification!"_s, message}));
        QVERIFY(!testing::standInArguments(bin(), u"ssh"_s));
    }

    // A missing notify-send is not an error: send still returns an empty text, and wall still gets
    // the message.
    void withoutNotifySendOnlyWall()
    {
        QFile::remove(bin() + u"/notify-send"_s);
        SystemProcessRunner runner({bin()});
        NetworkMessage channel(runner, u"thispc"_s, u"t"_s);
        QCOMPARE(channel.send(u"*"_s, u"m"_s), QString());
        QCOMPARE(testing::standInInput(bin(), u"wall"_s), QByteArray("m\n"));
    }

    void otherComputer()
    {
        SystemProcessRunner runner({bin()});
        NetworkMessage channel(runner, u"thispc"_s, u"t"_s);
        // Any name other than "*" or this computer's own name goes to ssh.
        QCOMPARE(channel.send(u"server-2.lan"_s, kHostile), QString());
        // BatchMode stops any password prompt. "--" keeps the host from being read as an option,
        // and the remote side runs wall with no arguments.
        QCOMPARE(
            testing::standInArguments(bin(), u"ssh"_s),
            std::optional(QStringList{u"-o"_s, u"BatchMode=yes"_s, u"-o"_s, u"ConnectTimeout=10"_s,
                                      u"--"_s, u"server-2.lan"_s, u"wall"_s}));
        // The text travels as data on standard input, never on a command line.
        QCOMPARE(testing::standInInput(bin(), u"ssh"_s), kHostile.toUtf8() + '\n');
        // For a remote target the local wall is never started.
        QVERIFY(!testing::standInArguments(bin(), u"wall"_s));
    }

    void badTargetsStartNothing_data()
    {
        QTest::addColumn<QString>("target");
        // Each row must be rejected before any program starts. The cases are an ssh option, a
        // user@host form, a shell separator, a blank inside the name and an empty name.
        QTest::newRow("option") << u"-oProxyCommand=touch x"_s;
        QTest::newRow("user at host") << u"root@server"_s;
        QTest::newRow("semicolon") << u"srv;reboot"_s;
        QTest::newRow("blank") << u"my pc"_s;
        QTest::newRow("empty") << QString();
    }
    void badTargetsStartNothing()
    {
        QFETCH(QString, target);
        SystemProcessRunner runner({bin()});
        NetworkMessage channel(runner, u"thispc"_s, u"t"_s);
        // A non-empty return is the error text; the loop below proves that none of the three
        // programs ran.
        QVERIFY(!channel.send(target, u"m"_s).isEmpty());
        for (const QString& name : {u"wall"_s, u"notify-send"_s, u"ssh"_s})
            QVERIFY(!testing::standInArguments(bin(), name));
    }

    void failureIsReported()
    {
        // Replaces the ssh fake with one that exits with status 255, and the error text must carry
        // that number.
        QVERIFY(testing::makeStandIn(bin(), u"ssh"_s, 255));
        SystemProcessRunner runner({bin()});
        NetworkMessage channel(runner, u"thispc"_s, u"t"_s);
        QVERIFY(channel.send(u"server"_s, u"m"_s).contains(u"255"_s));
        QFile::remove(bin() + u"/wall"_s);
        // With wall gone from the only search path, the error names the program that could not
        // run.
        QVERIFY(channel.send(u"*"_s, u"m"_s).contains(u"wall"_s));
    }

    // Channel 2 with no target stored goes to everyone on this computer. A run's
    // alert starts the programs and goes on: the stand-in wall is still waiting
    // for its release when SendAlert returns, and gets the text afterwards.
    void sentAlertDefaultsToEveryoneWithoutWaiting()
    {
        // The wall fake waits until this file exists, which keeps it running after SendAlert
        // returns.
        const QString release = bin() + u"/release"_s;
        QVERIFY(testing::makeStandIn(bin(), u"wall"_s, 0, release));
        setDefaultLang(kPortuguese);
        QTemporaryDir config;
        SettingsStore store(config.path());
        AlertSettings settings = AlertSettings::forLanguageInForce(store);
        // Message "2" selects the network-message channel. No target is stored, so the alert goes
        // to "*".
        QCOMPARE(settings.store(AlertKey::Message, u"2"_s), QString());
        SystemProcessRunner runner({bin()});
        NoMail transport;
        const FixedClock clock(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
        SendMail sender(settings, transport, runner, clock, u"thispc"_s);
        const AlertOutcome outcome = sender.SendAlert(BackUpJob{}, ResText(264));
        QVERIFY2(outcome.sent, qPrintable(outcome.error));
        QCOMPARE(outcome.channel, AlertChannel::NetworkMessage);
        // No stdin record yet shows that SendAlert returned while wall was still blocked.
        QVERIFY(!QFile::exists(bin() + u"/wall.stdin"_s));
        QVERIFY(writeRelease(release));
        // Polls for up to 60 seconds, because wall reads its input only after the release file
        // appears.
        QTRY_COMPARE_WITH_TIMEOUT(testing::standInInput(bin(), u"wall"_s),
                                  ResText(264).toUtf8() + '\n', 60000);
        // Index 2 of the notify-send arguments is the title, after "--app-name=Mirtavel" and "--".
        QTRY_COMPARE_WITH_TIMEOUT(
            testing::standInArguments(bin(), u"notify-send"_s).value_or(QStringList()).value(2),
            ResText(303), 60000);
    }
};

QTEST_GUILESS_MAIN(TestNetworkMessage)
#include "tst_networkmessage.moc"
