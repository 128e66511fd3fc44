/*
 * Checks BackgroundTasks from outside. start() runs the work on another thread with a stop token,
 * then calls back on the owner's thread only while the context object still lives. finish(bound)
 * asks every task to stop and waits at most the bound; running() counts the unfinished tasks. A
 * set being destroyed waits its own bound, warns about the tasks left, and leaves them running.
 */
#include "gui/widgets/BackgroundTasks.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <semaphore>

using namespace mirtavel::gui;
using namespace std::chrono_literals;

namespace {

// Room for a loaded machine on top of a bound.
constexpr auto kSlack = 1500ms;

// Work that ends when it is asked to stop, and only then.
void untilStopped(std::stop_token stop)
{
    // The mutex and condition are local, so nothing ever notifies. With a predicate that is always
    // false, wait returns only when a stop is requested.
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait(lock, stop, [] { return false; });
}

} // namespace

class TestBackgroundTasks : public QObject
{
    Q_OBJECT

private slots:
    void theEndIsToldOnTheOwnersThreadAfterTheWork()
    {
        BackgroundTasks tasks;
        QObject context;
        auto result = std::make_shared<int>(0);
        int seen = 0;
        Qt::HANDLE told = nullptr;
        QVERIFY(tasks.start(
            &context, [result](std::stop_token) { *result = 42; },
            [&] {
                seen = *result;
                told = QThread::currentThreadId();
            }));
        // QTRY_COMPARE spins the event loop, which lets the queued callback run on this thread.
        QTRY_COMPARE(seen, 42);
        QCOMPARE(told, QThread::currentThreadId());
        QCOMPARE(tasks.running(), 0);
    }

    void aWindowGoneBeforeTheEndIsNotCalledBack()
    {
        BackgroundTasks tasks;
        auto window = std::make_unique<QObject>();
        // Holds the work until the window is gone, so its end comes after the owner is destroyed.
        auto release = std::make_shared<std::binary_semaphore>(0);
        bool called = false;
        QVERIFY(tasks.start(
            window.get(), [release](std::stop_token) { release->acquire(); },
            [&called] { called = true; }));
        window.reset();
        release->release();
        QTRY_COMPARE(tasks.running(), 0);
        // Flushes any callback still queued before checking that none came.
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }

    void aQuitStopsTheWorkAndWaitsForIt()
    {
        BackgroundTasks tasks;
        QObject context;
        for (int i = 0; i < 3; ++i)
            QVERIFY(tasks.start(&context, untilStopped, [] {}));
        QCOMPARE(tasks.running(), 3);
        QVERIFY(tasks.finish(10s));
        QCOMPARE(tasks.running(), 0);
    }

    void aQuitWaitsNoLongerThanItsBound()
    {
        BackgroundTasks tasks;
        QObject context;
        auto release = std::make_shared<std::binary_semaphore>(0);
        QVERIFY(tasks.start(
            &context, [release](std::stop_token) { release->acquire(); }, [] {}));
        QElapsedTimer waited;
        waited.start();
        // The work ignores its stop token, so the wait runs out: false, after at least 300 ms and
        // under 1800 ms.
        QVERIFY(!tasks.finish(300ms));
        QVERIFY2(waited.elapsed() >= 300 && waited.elapsed() < (300ms + kSlack).count(),
                 qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(tasks.running(), 1);
        release->release();
        // Ends the work so the set is not destroyed with a task still blocked.
        QVERIFY(tasks.finish(10s));
    }

    // A task that ignores the stop outlives its owner on what it holds, and
    // never calls back.
    void aTaskLeftAtQuitKeepsWhatItHolds()
    {
        auto release = std::make_shared<std::binary_semaphore>(0);
        auto ended = std::make_shared<std::binary_semaphore>(0);
        // Shared with the work, so the int outlives the block and the set; the work changes it
        // after both are gone.
        auto held = std::make_shared<int>(7);
        bool called = false;
        QObject context;
        QElapsedTimer waited;
        {
            // A 200 ms bound for its destruction, as the expected warning names.
            BackgroundTasks tasks(200ms);
            QVERIFY(tasks.start(
                &context,
                [release, ended, held](std::stop_token) {
                    release->acquire();
                    *held += 1;
                    ended->release();
                },
                [&called] { called = true; }));
            QTest::ignoreMessage(QtWarningMsg, "1 background task(s) did not stop within 200 ms");
            waited.start();
        }
        // The destructor returned within its bound plus slack while the task was still blocked.
        QVERIFY(waited.elapsed() < (200ms + kSlack).count());
        release->release();
        QVERIFY(ended->try_acquire_for(10s));
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }

    void aTaskThatThrowsStillEnds()
    {
        BackgroundTasks tasks;
        QObject context;
        bool called = false;
        // The exception's message is logged as a warning, and the callback still comes.
        QTest::ignoreMessage(QtWarningMsg, "A background task failed: out of luck");
        QVERIFY(tasks.start(
            &context, [](std::stop_token) { throw std::runtime_error("out of luck"); },
            [&called] { called = true; }));
        QTRY_VERIFY(called);
        QCOMPARE(tasks.running(), 0);
    }
};

QTEST_GUILESS_MAIN(TestBackgroundTasks)
#include "tst_backgroundtasks.moc"
