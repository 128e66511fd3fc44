/*
 * Tests GuiRuntime, which runs backup jobs off the GUI thread, through a GuiFixture that supplies
 * a temporary home, a settings store, hand-fired tickers and a shutdown double that records
 * power-offs. copyJob writes a manual copy job from the fixture's src folder to dest, and
 * makeSources fills src with two small files. The tests start runs with startNow or a scan tick
 * and watch runFinished, startWaiting and idle with signal spies, and the feedback through
 * FeedbackLog. They check queueing behind a RunLock held elsewhere, scan timing, stop with its
 * time bound, and the shutdown countdown window that a run waits on.
 */
#include "GuiFixture.h"
#include "JobTexts.h"
#include "core/alerts/AlertSettings.h"
#include "core/log/LogReader.h"
#include "core/platform/RunLock.h"
#include "core/text/Texts.h"
#include "gui/runtime/ShutdownWindow.h"

#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <optional>

using namespace mirtavel;
using namespace mirtavel::gui;

namespace {

// This is the bound in milliseconds for every wait on work done off the GUI thread; each wait
// returns as soon as its signal or condition arrives.
constexpr int kWaitMs = 20000;

// A copy job started by hand, saving one folder of the fixture's temporary folder.
QByteArray copyJob(const GuiFixture& f, const QString& nome, int desligar = 0)
{
    // The shutdown tests pass Desligar=1 so that the run ends in the shutdown countdown; every
    // other test passes 0.
    JobText job{nome};
    job.geral = "Destino=" + f.temp.filePath(QStringLiteral("dest")).toUtf8() +
                "\nDesligar=" + QByteArray::number(desligar) + "\n";
    job.agenda = "Manual=True\n";
    job.locais =
        "Local0=" + f.temp.filePath(QStringLiteral("src")).toUtf8() + "\nLocalTipo0=folder\n";
    return job.text();
}

void makeSources(const GuiFixture& f)
{
    // Each file holds its own relative name as its content, so a copy can be checked by reading it
    // back.
    for (const char* name : {"a.txt", "sub/b.txt"})
        writeTestFile(f.temp.filePath(QStringLiteral("src/")) + QLatin1String(name), name);
}

QStringList finishedNames(const QSignalSpy& spy)
{
    QStringList names;
    // Each runFinished emission carries a JobRun as its first argument, so the names come out in
    // the order the runs finished.
    for (const QList<QVariant>& args : spy)
        names << args.at(0).value<JobRun>().nome;
    return names;
}

} // namespace

class TestGuiRuntime : public QObject
{
    Q_OBJECT

private slots:
    // English is set once for the whole case, because captions, feedback states and log lines are
    // compared as English text.
    void initTestCase() { setDefaultLang(kEnglish); }

    void startNowRunsOnTheWorkerWhileTheWindowTurns()
    {
        GuiFixture f;
        makeSources(f);
        QVERIFY(f.writeJob(QStringLiteral("Docs"), copyJob(f, QStringLiteral("Docs"))));
        QSignalSpy finished(&f.runtime, &GuiRuntime::runFinished);
        FeedbackLog log(f.runtime.feedback());

        // startNow returns with isBusy already true; the copy itself goes on while finished.wait
        // turns the event loop.
        f.runtime.startNow(QStringLiteral("Docs"));
        QVERIFY(f.runtime.isBusy());
        QVERIFY(finished.wait(kWaitMs));

        const JobRun run = finished.at(0).at(0).value<JobRun>();
        QCOMPARE(run.nome, QStringLiteral("Docs"));
        QVERIFY(run.outcome.due && !run.outcome.mediaFailed && run.outcome.errors == 0);
        // The destination mirrors the source's absolute path under dest/Root. The copy of
        // src/sub/b.txt therefore lands at dest/Root, then the full src path, then /sub/b.txt.
        const QString mirror =
            f.temp.filePath(QStringLiteral("dest/Root")) + f.temp.filePath(QStringLiteral("src"));
        QCOMPARE(readTestFile(mirror + QStringLiteral("/sub/b.txt")), QByteArray("sub/b.txt"));
        // The feedback saw busy go true and then false, one grid refresh and the one job.
        QCOMPARE(log.busy, QList<bool>({true, false}));
        QCOMPARE(log.grids, 1);
        QCOMPARE(log.jobs, QStringList{QStringLiteral("Docs")});
        QVERIFY(!f.runtime.isBusy());
        // A completed run records Ultimo in the job file; a stopped run leaves it unset.
        QVERIFY(!f.files.ReadBK(QStringLiteral("Docs.mvj")).job->Ultimo.isUnset());
    }

    void startNowDuringARunWaitsItsTurn()
    {
        GuiFixture f;
        makeSources(f);
        for (const QString& nome : {QStringLiteral("First"), QStringLiteral("Second")})
            QVERIFY(f.writeJob(nome, copyJob(f, nome)));
        QSignalSpy finished(&f.runtime, &GuiRuntime::runFinished);
        QSignalSpy waiting(&f.runtime, &GuiRuntime::startWaiting);
        FeedbackLog log(f.runtime.feedback());
        QSignalSpy idle(&f.runtime, &GuiRuntime::idle);
        {
            // Another program holds the folder's run lock: the first run waits for it.
            RunLock other(f.home, RunLock::Wait::No);
            // RunLock::Wait::No takes the lock without waiting, so held() confirms that the
            // runtime's first run will block on it.
            QVERIFY(other.held());
            f.runtime.startNow(QStringLiteral("First"));
            // A status line shows the first run is under way and waiting on the lock before the
            // other starts are asked for.
            QTRY_VERIFY_WITH_TIMEOUT(!log.status.isEmpty(), kWaitMs);
            f.runtime.startNow(QStringLiteral("Second"));
            // The same job asked for twice while busy: startWaiting fires both times, but the
            // waiting list holds Second only once.
            f.runtime.startNow(QStringLiteral("Second"));
            QCOMPARE(waiting.count(), 2);
            QCOMPARE(waiting.at(0).at(0).toString(), QStringLiteral("Second"));
            QCOMPARE(f.runtime.waitingStarts(), QStringList{QStringLiteral("Second")});

            // A scheduler tick meanwhile is skipped and comes again an interval later.
            ManualTicker* scan = f.tickers.last(31000);
            f.runtime.start();
            // The scan ticker runs every 31000 ms once start() arms it. Firing it while a run is
            // busy skips the scan: the ticker keeps running and no run finishes.
            QVERIFY(scan->fire());
            QVERIFY(scan->isRunning());
            QVERIFY(finished.isEmpty());
        }
        // Leaving the block frees the lock, so First and then Second run before idle is emitted.
        QVERIFY(idle.wait(kWaitMs));
        QCOMPARE(finishedNames(finished), QStringList({"First", "Second"}));
    }

    void scanIsTimedFromTheEndOfTheLastOne()
    {
        GuiFixture f;
        JobText due{QStringLiteral("Due")};
        due.geral = "Destino=" + f.temp.filePath(QStringLiteral("dest")).toUtf8() + "\n";
        // A scheduled job, not manual, which the first scan finds due, as the finished names show.
        due.agenda = "Manual=False\nHora=09:00:00\nProximo=04/03/2024 09:00:00\n";
        due.dias = "Seg=True\n";
        QVERIFY(f.writeJob(QStringLiteral("Due"), due.text()));
        QSignalSpy finished(&f.runtime, &GuiRuntime::runFinished);
        FeedbackLog log(f.runtime.feedback());
        QSignalSpy idle(&f.runtime, &GuiRuntime::idle);

        ManualTicker* scan = f.tickers.last(31000);
        // The scan ticker is off until start() and off while a scan runs. It is re-armed only when
        // the runtime goes idle, so the next interval counts from the end of the scan.
        QVERIFY(!scan->isRunning());
        f.runtime.start();
        QVERIFY(scan->isRunning());
        QVERIFY(scan->fire());
        QVERIFY(!scan->isRunning()); // off while the scan runs
        QVERIFY(idle.wait(kWaitMs));
        QVERIFY(scan->isRunning());
        QCOMPARE(finishedNames(finished), QStringList{QStringLiteral("Due")});
        // The state reads blank while the scan runs and Active before and after it.
        QCOMPARE(log.states, QStringList({"Active", "", "Active"}));
    }

    void stopEndsTheRunInProgressUnrecorded()
    {
        GuiFixture f;
        makeSources(f);
        QVERIFY(f.writeJob(QStringLiteral("Docs"), copyJob(f, QStringLiteral("Docs"))));
        QSignalSpy finished(&f.runtime, &GuiRuntime::runFinished);
        FeedbackLog log(f.runtime.feedback());
        bool stopped = false;
        {
            RunLock other(f.home, RunLock::Wait::No);
            f.runtime.startNow(QStringLiteral("Docs"));
            QTRY_VERIFY_WITH_TIMEOUT(!log.status.isEmpty(), kWaitMs);
            f.runtime.startNow(QStringLiteral("Docs2"));
            // The callback comes only once the run in progress has ended, never inside stop()
            // itself, while the waiting starts are dropped at once.
            f.runtime.stop([&] { stopped = true; });
            QVERIFY(!stopped);
            QVERIFY(f.runtime.waitingStarts().isEmpty());
            QTRY_VERIFY_WITH_TIMEOUT(stopped, kWaitMs);
        }
        QCOMPARE(finished.count(), 1);
        // The one finished run is marked stopped, and Ultimo stays unset because a stopped run is
        // not recorded.
        QVERIFY(finished.at(0).at(0).value<JobRun>().outcome.stopped);
        QVERIFY(f.files.ReadBK(QStringLiteral("Docs.mvj")).job->Ultimo.isUnset());
        f.runtime.startNow(QStringLiteral("Docs"));
        // Once the runtime is stopped, startNow starts nothing.
        QVERIFY(!f.runtime.isBusy()); // nothing starts once stopped
    }

    // A run held up where no stop reaches it (an alert to a server that
    // hangs) does not hold up the end: the stop gives up on it at its bound.
    void aRunThatDoesNotStopIsLeftBehindAtTheBound()
    {
        // HeldTransport blocks every send until release(), which stands for a mail server that
        // hangs.
        auto server = std::make_shared<HeldTransport>();
        GuiFixture f(true, QDateTime(QDate(2024, 3, 4), QTime(10, 0)), server);
        // Whatever fails, the run ends before the runtime goes, which would
        // otherwise end the test process as it ends the program.
        const auto releaseAtEnd = qScopeGuard([&] { server->release(); });
        AlertSettings alerts = AlertSettings::forLanguageInForce(f.settings);
        // store() returns an empty text on success. Message 1 is the value the settings dialog
        // stores for its e-mail option.
        QCOMPARE(alerts.store(AlertKey::Message, QStringLiteral("1")), QString());
        QCOMPARE(alerts.store(AlertKey::SmtpServer, QStringLiteral("127.0.0.1")), QString());
        QCOMPARE(alerts.store(AlertKey::SmtpSender, QStringLiteral("bk@example.com")), QString());
        QCOMPARE(alerts.store(AlertKey::Email, QStringLiteral("me@example.com")), QString());
        QByteArray job = copyJob(f, QStringLiteral("Away"));
        // The destination points at a medium that is absent, so the run sends an alert, and that
        // send blocks in the held transport.
        job.replace("Destino=" + f.temp.filePath(QStringLiteral("dest")).toUtf8(),
                    "Destino=/media/mirtavel-absent-medium/bk");
        QVERIFY(f.writeJob(QStringLiteral("Away"), job));
        QSignalSpy finished(&f.runtime, &GuiRuntime::runFinished);

        f.runtime.startNow(QStringLiteral("Away"));
        QVERIFY(server->waitBegun(1, std::chrono::milliseconds(kWaitMs)));
        bool stopped = false;
        f.runtime.stop([&] { stopped = true; });
        // One turn of events is not enough: the run is stuck, so stop has not called back.
        QCoreApplication::processEvents();
        QVERIFY(!stopped);
        // stop() arms a ticker whose interval is kRunStopBound in milliseconds. Firing it stands
        // for the bound running out: the warning is logged and the callback runs without the run.
        ManualTicker* bound = f.tickers.last(int(GuiRuntime::kRunStopBound.count()));
        QVERIFY(bound && bound->isRunning());
        QTest::ignoreMessage(QtWarningMsg,
                             "mirtavel: the run in progress did not stop within 15 s; ending "
                             "without it");
        QVERIFY(bound->fire());
        QVERIFY(stopped);
        bool again = false;
        // A second stop() finds nothing to wait for and calls back at once.
        f.runtime.stop([&] { again = true; });
        QVERIFY(again); // nothing left to wait for

        server->release(); // the run ends, as the program would not wait for
        QVERIFY(finished.wait(kWaitMs));
        // The alert was handed to the server exactly once, after release.
        QCOMPARE(server->taken().size(), 1);
    }

    void shutdownCountdownIsAWindowTheRunWaitsFor_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled") << true;
        QTest::newRow("ran out") << false;
    }
    void shutdownCountdownIsAWindowTheRunWaitsFor()
    {
        QFETCH(bool, cancel);
        GuiFixture f;
        makeSources(f);
        // Desligar=1 makes the run end by asking to shut down, through a ShutdownWindow that the
        // runtime's prompt shows and announces with windowShown.
        QVERIFY(f.writeJob(QStringLiteral("Night"), copyJob(f, QStringLiteral("Night"), 1)));
        QSignalSpy shown(&f.runtime.shutdownPrompt(), &WindowShutdownPrompt::windowShown);
        QSignalSpy finished(&f.runtime, &GuiRuntime::runFinished);
        f.runtime.startNow(QStringLiteral("Night"));
        QVERIFY(shown.wait(kWaitMs));
        auto* window = shown.at(0).at(0).value<ShutdownWindow*>();
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Shutting down this computer."));
        // While the window is up, the runtime stays busy and no run has finished: the run waits
        // for the countdown.
        QVERIFY(f.runtime.isBusy());
        QVERIFY(finished.isEmpty());

        // The countdown ticker runs at 1000 ms. 16 fires run it out, and one fire followed by
        // Cancel cancels it.
        ManualTicker* ticks = f.tickers.last(1000);
        if (cancel) {
            ticks->fire();
            window->cancelButton()->click();
        } else {
            for (int i = 0; i < 16; ++i)
                ticks->fire();
        }
        QVERIFY(finished.wait(kWaitMs));
        // Only a countdown that runs out powers off, and only then does the job's log say so.
        QCOMPARE(f.shutdown.powerOffs.size(), cancel ? 0 : 1);
        const QString log =
            QString::fromLatin1(readTestFile(f.home + QStringLiteral("/Night.LOG")));
        QCOMPARE(log.contains(QStringLiteral("Shutting down this computer.")), !cancel);
    }

    void stopCancelsACountdownOnScreen()
    {
        GuiFixture f;
        makeSources(f);
        QVERIFY(f.writeJob(QStringLiteral("Night"), copyJob(f, QStringLiteral("Night"), 1)));
        QSignalSpy shown(&f.runtime.shutdownPrompt(), &WindowShutdownPrompt::windowShown);
        f.runtime.startNow(QStringLiteral("Night"));
        QVERIFY(shown.wait(kWaitMs));
        bool stopped = false;
        // A stop cancels the countdown on screen, so the stop completes with no power-off.
        f.runtime.stop([&] { stopped = true; });
        QTRY_VERIFY_WITH_TIMEOUT(stopped, kWaitMs);
        QVERIFY(f.shutdown.powerOffs.isEmpty());
    }
};

QTEST_MAIN(TestGuiRuntime)
#include "tst_guiruntime.moc"
