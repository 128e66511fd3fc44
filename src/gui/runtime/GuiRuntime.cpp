/*
 * Runs the desktop program's jobs on one worker thread and keeps their bookkeeping on the owner
 * thread. scanTick and startNow each hand one job to the RunWorker through a queued call, and
 * m_busy marks the job in flight. The worker's scanned and started signals come back to onScanned
 * and onStarted, and both end in runEnded. runEnded either sends the next waiting hand start or,
 * once stop() has been called, runs the callbacks that stop() kept. A second ticker bounds how
 * long stop() waits for a busy run, and the destructor waits for the thread against the same
 * bound.
 */
#include "gui/runtime/GuiRuntime.h"

#include "core/schedule/Scheduler.h"
#include "gui/widgets/Captions.h"
#include "gui/widgets/OwnerThread.h"
#include "gui/widgets/WindowTexts.h"

#include <algorithm>
#include <cstdlib>

namespace mirtavel::gui {

namespace {
constexpr int kActiveText = 128;
} // namespace

// The prompt reads the feedback's stop flag, so a countdown asked for after a stop cancels itself.
// The stop ticker's interval is kRunStopBound, so its first tick means the bound has passed. The
// worker is made without a parent, as moveToThread requires.
GuiRuntime::GuiRuntime(const RuntimeParts& parts, const TickerFactory& tickers, QObject* parent)
    : QObject(parent), m_programFolder(parts.programFolder),
      m_prompt(std::make_unique<WindowShutdownPrompt>(
          tickers, [this] { return m_feedback.stopRequested(); })),
      m_scanTicker(tickers(Scheduler::kScanIntervalMs)),
      m_stopTicker(tickers(int(kRunStopBound.count()))), m_stopDeadline(QDeadlineTimer::Forever),
      m_worker(new RunWorker(parts, m_feedback, *m_prompt))
{
    m_thread.setObjectName(QStringLiteral("mirtavel-runs"));
    m_worker->moveToThread(&m_thread);
    // With no parent, the worker is deleted by its own thread's event loop once that thread
    // finishes.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // These connections cross threads and are queued, so onScanned and onStarted run on this
    // object's thread.
    connect(m_worker, &RunWorker::scanned, this, &GuiRuntime::onScanned);
    connect(m_worker, &RunWorker::started, this, &GuiRuntime::onStarted);
    connect(m_scanTicker.get(), &Ticker::ticked, this, &GuiRuntime::scanTick);
    connect(m_stopTicker.get(), &Ticker::ticked, this, &GuiRuntime::stopBoundPassed);
    m_thread.start();
}

GuiRuntime::~GuiRuntime()
{
    Q_ASSERT(onOwnerThread(this));
    m_feedback.requestStop();
    m_prompt->cancelShown();
    m_thread.quit();
    // The bound counts from the first stop; an idle thread still gets a moment to end.
    QDeadlineTimer deadline = m_stopping ? m_stopDeadline : QDeadlineTimer(kRunStopBound);
    // Example: if the first stop came 14.5 s ago, 0.5 s remain, and that is raised to the 1 s
    // grace. With no earlier stop, the wait is the full 15 s.
    if (deadline.remainingTimeAsDuration() < kThreadEndGrace)
        deadline = QDeadlineTimer(kThreadEndGrace);
    if (!m_thread.wait(deadline)) {
        qCritical("mirtavel: the run in progress did not stop within %lld s; quitting without it",
                  static_cast<long long>(kRunStopBound.count() / 1000));
        // std::_Exit ends the process at once without running destructors, so the thread still
        // inside a run and the objects it uses are not torn down under it.
        std::_Exit(EXIT_SUCCESS);
    }
}

void GuiRuntime::start()
{
    Q_ASSERT(onOwnerThread(this));
    // The scan ticker is only started here, so the first scan comes one interval later, not at
    // once.
    if (m_stopping)
        return;
    m_schedulerOn = true;
    emit m_feedback.schedulerStateChanged(text(kActiveText));
    armScan();
}

void GuiRuntime::armScan()
{
    // Called after each scan and each skipped tick, so ticks are spaced from the end of the
    // previous scan.
    if (m_schedulerOn && !m_stopping)
        m_scanTicker->start();
}

QStringList GuiRuntime::waitingStarts() const
{
    return QStringList(m_waiting.begin(), m_waiting.end());
}

void GuiRuntime::startNow(const QString& nome)
{
    Q_ASSERT(onOwnerThread(this));
    if (m_stopping || nome.isEmpty())
        return;
    // A name already waiting is not queued twice, but startWaiting is still emitted for it.
    // Example: two clicks on "A" during a scan leave ["A"] and two signals.
    if (std::find(m_waiting.begin(), m_waiting.end(), nome) == m_waiting.end())
        m_waiting.push_back(nome);
    if (m_busy) {
        emit startWaiting(nome);
        return;
    }
    dispatch();
}

void GuiRuntime::scanTick()
{
    Q_ASSERT(onOwnerThread(this));
    // The next tick is timed from the end of this scan, or of this skip.
    m_scanTicker->stop();
    if (!m_schedulerOn || m_stopping)
        return;
    // A tick during a run is dropped, not queued: the ticker is rearmed and the scan waits a full
    // interval.
    if (m_busy) {
        armScan();
        return;
    }
    // m_busy is set before the queued call, so a startNow arriving before the worker begins waits
    // its turn.
    m_busy = true;
    QMetaObject::invokeMethod(m_worker, &RunWorker::scan, Qt::QueuedConnection);
}

void GuiRuntime::dispatch()
{
    if (m_busy || m_stopping || m_waiting.empty())
        return;
    // The oldest start goes first. The name is copied into the lambda because its deque entry is
    // popped here.
    const QString nome = m_waiting.front();
    m_waiting.pop_front();
    m_busy = true;
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, nome] { worker->startNow(nome); }, Qt::QueuedConnection);
}

void GuiRuntime::onScanned(const ScanReport& report)
{
    if (!report.unreadable.isEmpty())
        emit unreadable(report.unreadable);
    for (const JobRun& run : report.runs)
        emit runFinished(run);
    // Rearming before runEnded times the next tick from the end of this scan, even if runEnded
    // sends a waiting start.
    armScan();
    runEnded();
}

void GuiRuntime::onStarted(const QString& nome, const StartReport& report)
{
    if (report.status == StartReport::Status::Ran)
        emit runFinished(report.run);
    else
        emit startRefused(nome, report.message);
    runEnded();
}

void GuiRuntime::runEnded()
{
    m_busy = false;
    // stop() has already cleared the waiting starts. Stopping the ticker keeps stopBoundPassed
    // from running the callbacks a second time.
    if (m_stopping) {
        m_stopTicker->stop();
        callWhenStopped();
        return;
    }
    dispatch();
    // idle goes out only when dispatch found nothing to send.
    if (!m_busy)
        emit idle();
}

void GuiRuntime::callWhenStopped()
{
    // The list is moved out first, so a callback that calls stop() again cannot change the vector
    // being looped over. Each callback runs once.
    auto callbacks = std::move(m_whenStopped);
    m_whenStopped.clear();
    for (auto& done : callbacks)
        done();
}

void GuiRuntime::stopBoundPassed()
{
    m_stopTicker->stop();
    // If the run ended first, runEnded has already called the callbacks. Otherwise m_busy stays
    // true and the run is marked as left behind.
    if (!m_busy)
        return;
    qWarning("mirtavel: the run in progress did not stop within %lld s; ending without it",
             static_cast<long long>(kRunStopBound.count() / 1000));
    m_runLeftBehind = true;
    callWhenStopped();
}

void GuiRuntime::stop(std::function<void()> done)
{
    Q_ASSERT(onOwnerThread(this));
    // The deadline and stop ticker are set only on the first call, so the bound counts from the
    // first stop.
    if (!m_stopping) {
        m_stopDeadline = QDeadlineTimer(kRunStopBound);
        if (m_busy)
            m_stopTicker->start();
    }
    m_stopping = true;
    m_schedulerOn = false;
    m_scanTicker->stop();
    m_waiting.clear();
    m_feedback.requestStop();
    m_prompt->cancelShown();
    if (!done)
        return;
    // While a run is going and its bound has not passed, done waits for runEnded or
    // stopBoundPassed. A stop after the bound calls done at once.
    if (m_busy && !m_runLeftBehind)
        m_whenStopped.push_back(std::move(done));
    else
        done();
}

} // namespace mirtavel::gui
