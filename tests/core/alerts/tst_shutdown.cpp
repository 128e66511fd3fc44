/*
 * Tests ShutdownAfterBackup::DesligaPC, which shuts down this computer after a countdown or asks a
 * remote host to power off. It also tests the ShutdownCountdown it relies on. ShutdownDouble
 * records the power-off right checks, local power-offs and remote hosts it is asked for, and
 * PromptDouble records each countdown shown and can cancel it. Log lines go through LogMe to a
 * file named after the job's name with ".LOG" appended, in Windows-1252. The last tests cover the
 * ssh request for a remote shutdown, SystemShutdownService not waiting for it, and
 * DisabledShutdownService refusing everything.
 */
#include "AlertDoubles.h"
#include "SmtpTestServer.h"
#include "core/alerts/ShutdownAfterBackup.h"
#include "core/platform/SystemShutdownService.h"
#include "core/text/TextCodec.h"
#include "core/text/Texts.h"

#include <QTemporaryDir>
#include <QTest>

using namespace mirtavel;
using namespace Qt::StringLiterals;

class TestShutdown : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    FixedClock m_clock{QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))};
    ShutdownDouble m_service;
    PromptDouble m_prompt;

    // An empty result means nothing was logged, since a file that cannot be opened reads as empty.
    QString logText() const
    {
        QFile file(m_folder.path() + u"/Nightly.LOG"_s);
        return file.open(QIODevice::ReadOnly) ? decodeWindows1252(file.readAll()) : QString();
    }

    // Value 1 shuts down this computer and 2 the remote computer named nome; the tests expect 0
    // for any other value. A fresh LogMe at level 2 is used on each call.
    std::int32_t desligaPC(std::int16_t desligar, const QString& nome = u"Nightly"_s)
    {
        LogMe log(m_folder.path(), m_clock);
        log.LOGLevelAtual = 2;
        // "mirtavel" becomes the start of the error source, as shutdownErrorCarriesNumberAndSource
        // shows.
        ShutdownAfterBackup shutdown(m_service, m_prompt, log, u"mirtavel"_s);
        return shutdown.DesligaPC(desligar, nome);
    }

private slots:
    void init()
    {
        // The doubles are reset by assignment, so counts and canned answers from one test do not
        // carry over to the next.
        m_service = ShutdownDouble();
        m_prompt = PromptDouble();
        setDefaultLang(kEnglish);
        QFile::remove(m_folder.path() + u"/Nightly.LOG"_s);
        QFile::remove(m_folder.path() + u"/SERVIDOR.LOG"_s);
    }
    void cleanup() { setDefaultLang(kLanguageNotChosen); }

    void countdownTicks()
    {
        ShutdownCountdown countdown;
        // The countdown runs 15 seconds.
        QCOMPARE(countdown.secondsLeft(), 15);
        for (int i = 1; i <= 15; ++i) {
            // Each of the first 15 ticks returns true and moves progress up by one.
            QVERIFY(countdown.tick());
            QCOMPARE(countdown.progress(), i);
        }
        QVERIFY(!countdown.PodeDesligar());
        // The 16th tick returns false and ends the countdown, and only then may the computer shut
        // down. Progress stays capped at 15.
        QVERIFY(!countdown.tick()); // the 16th
        QVERIFY(countdown.ended());
        QVERIFY(countdown.PodeDesligar());
        QCOMPARE(countdown.progress(), 15);
        countdown.cancel(); // too late: the decision stands
        QVERIFY(countdown.PodeDesligar());
    }

    void cancelEndsForGood()
    {
        ShutdownCountdown countdown;
        for (int i = 0; i < 10; ++i)
            countdown.tick();
        countdown.cancel();
        for (int i = 0; i < 10; ++i)
            QVERIFY(!countdown.tick());
        // Ticks after a cancel do not advance the counter, which stays at 10.
        QCOMPARE(countdown.counter(), 10);
        QVERIFY(!countdown.PodeDesligar());
    }

    void runsOutThenShutsDown()
    {
        QCOMPARE(desligaPC(1), 1);
        // Exactly one local power-off, with value 5, after the prompt showed 15 progress steps.
        QCOMPARE(m_service.powerOffs, QList<int>{5});
        QCOMPARE(m_prompt.progressShown.size(), 15);
        QVERIFY(logText().endsWith(u">Shutting down this computer.\r\n"_s));
    }

    void cancelKeepsTheComputerRunning()
    {
        // The prompt cancels after 7 steps: no right is checked, no power-off happens and no log
        // line is written.
        m_prompt.cancelAfter = 7;
        QCOMPARE(desligaPC(1), 0);
        QVERIFY(m_service.powerOffs.isEmpty());
        QCOMPARE(m_service.rightChecks, 0);
        QVERIFY(logText().isEmpty());
        // The next job's countdown starts again from 0.
        m_prompt.cancelAfter = -1;
        QCOMPARE(desligaPC(1), 1);
        // Both runs start their countdown at 0, so a cancel does not carry over to the next job.
        QCOMPARE(m_prompt.countersAtStart, (QList<int>{0, 0}));
    }

    void refusalsAreLogged_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("right");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("line");
        // Each row pairs a right answer with the log line expected in the chosen language. A right
        // problem adds the service's detail in brackets, while a refused request adds the
        // service's own reason.
        QTest::newRow("no bus")
            << int(kEnglish) << int(PowerRight::Unknown) << true
            << u"ERROR while trying to shut down. Can't enable shutdown: Can't find the "
               "SE_SHUTDOWN_NAME privilege value. [bus down]"_s;
        QTest::newRow("no right") << int(kPortuguese) << int(PowerRight::Denied) << true
                                  << u"ERRO ao tentar desligar. Can't enable shutdown: You do not "
                                     "have the privileges to shutdown this system. [bus down]"_s;
        QTest::newRow("request refused")
            << int(kEnglish) << int(PowerRight::Granted) << false
            << u"ERROR while trying to shut down. ShutdownSystem failed: "
               "Access denied"_s;
    }
    void refusalsAreLogged()
    {
        QFETCH(int, language);
        QFETCH(int, right);
        QFETCH(bool, accepted);
        QFETCH(QString, line);
        setDefaultLang(static_cast<std::int16_t>(language));
        m_service.right = {static_cast<PowerRight>(right), u"bus down"_s};
        m_service.local = {accepted, u"Access denied"_s};
        QCOMPARE(desligaPC(1), 0);
        const QString log = logText();
        QVERIFY2(log.endsWith(u">"_s + line + u"\r\n"_s), qPrintable(log));
        // The countdown message is logged before the refusal, which shows the check happens after
        // the countdown.
        QVERIFY(log.contains(ResText(247))); // the countdown ran out before the refusal
        // Only a granted right leads to a power-off request, which is then refused.
        QCOMPARE(m_service.powerOffs.size(), accepted ? 0 : 1);
    }

    void shutdownErrorCarriesNumberAndSource()
    {
        m_service.right = {PowerRight::Denied, u"no"_s};
        LogMe log(m_folder.path(), m_clock);
        ShutdownAfterBackup shutdown(m_service, m_prompt, log, u"mirtavel"_s);
        try {
            // A denied right makes ShutdownSystem throw. Its number is kShutdownNotAllowed, and
            // its source is the name given to the constructor plus ".mShutDown".
            shutdown.ShutdownSystem(kShutdownFlags);
            QFAIL("no error raised");
        } catch (const ShutdownError& error) {
            QCOMPARE(error.number(), kShutdownNotAllowed);
            QCOMPARE(error.source(), u"mirtavel.mShutDown"_s);
        }
    }

    void remoteComputer()
    {
        setDefaultLang(kPortuguese);
        // A remote shutdown logs to a file named after the host and shows no countdown.
        QCOMPARE(desligaPC(2, u"SERVIDOR"_s), 1);
        QCOMPARE(m_service.remoteHosts, QStringList{u"SERVIDOR"_s});
        QVERIFY(m_prompt.countersAtStart.isEmpty()); // no warning for a remote computer
        QFile file(m_folder.path() + u"/SERVIDOR.LOG"_s);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(decodeWindows1252(file.readAll())
                    .endsWith(u">Desligando o computador remoto com o nome de SERVIDOR\r\n"_s));
    }

    void remoteRefusalIsNotLogged()
    {
        m_service.remote = {false, u"unreachable"_s};
        QCOMPARE(desligaPC(2), 0);
        QVERIFY(logText().endsWith(u"Shutting down the remote computer named Nightly\r\n"_s));
        // A refused remote request is not logged as an error. Only the "shutting down" line is
        // written.
        QVERIFY(!logText().contains(ResText(249)));
    }

    void remoteNameMustBeAHostName()
    {
        // A name that looks like an option or contains a blank is rejected before the service is
        // called.
        QCOMPARE(desligaPC(2, u"-oProxyCommand=x"_s), 0);
        QCOMPARE(desligaPC(2, u"a b"_s), 0);
        QVERIFY(m_service.remoteHosts.isEmpty());
    }

    void otherValuesDoNothing()
    {
        // 0, 5 and -1 all return 0 without a countdown, a request or a log line.
        for (const std::int16_t value : {std::int16_t(0), std::int16_t(5), std::int16_t(-1)})
            QCOMPARE(desligaPC(value), 0);
        QVERIFY(m_service.powerOffs.isEmpty() && m_service.remoteHosts.isEmpty());
        QVERIFY(m_prompt.countersAtStart.isEmpty());
        QVERIFY(logText().isEmpty());
    }

    // The remote command, run against a stand-in ssh on the runner's only path.
    void remoteCommand()
    {
        QTemporaryDir bin;
        QVERIFY(testing::makeStandIn(bin.path(), u"ssh"_s));
        SystemProcessRunner runner({bin.path()});
        QVERIFY(runner.run(remoteShutdownRequest(u"server-1"_s)).ok);
        QCOMPARE(
            testing::standInArguments(bin.path(), u"ssh"_s),
            std::optional(QStringList{u"-o"_s, u"BatchMode=yes"_s, u"-o"_s, u"ConnectTimeout=10"_s,
                                      u"--"_s, u"server-1"_s, u"systemctl"_s, u"poweroff"_s}));
    }

    // A host that does not answer must not hold the program up: started, not waited for.
    void remoteShutdownIsNotWaitedFor()
    {
        RecordingRunner runner;
        SystemShutdownService service(runner);
        QVERIFY(service.powerOffRemote(u"server-1"_s).accepted);
        QCOMPARE(runner.requests.size(), 1);
        QCOMPARE(runner.requests.first().arguments, remoteShutdownRequest(u"server-1"_s).arguments);
        // The remote request is accepted once started; the runner is never waited on.
        QCOMPARE(runner.waited, 0);
    }

    void disabledServiceRefuses()
    {
        DisabledShutdownService disabled;
        // The disabled service denies the right and refuses both local and remote power-offs.
        QCOMPARE(disabled.powerOffRight().right, PowerRight::Denied);
        QVERIFY(!disabled.powerOff(5).accepted);
        QVERIFY(!disabled.powerOffRemote(u"x"_s).accepted);
    }
};

QTEST_GUILESS_MAIN(TestShutdown)
#include "tst_shutdown.moc"
