#include "gui/runtime/GuiRuntime.h"

#include "core/schedule/Scheduler.h"
#include "gui/widgets/Captions.h"
#include "gui/widgets/OwnerThread.h"
#include "gui/widgets/WindowTexts.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <cstdlib>

namespace mirtavel::gui {

namespace {
constexpr int kActiveText = 128;
// A run asked to stop ends at its next file or piece; one that does not within
// this long (a hung network destination) is left to the system. Every file it
// writes is written aside, so ending the process leaves no torn copy behind.
constexpr int kRunStopBoundMs = 15000;
} // namespace

GuiRuntime::GuiRuntime(const RuntimeParts& parts, const TickerFactory& tickers, QObject* parent)
    : QObject(parent), m_programFolder(parts.programFolder),
      m_prompt(std::make_unique<WindowShutdownPrompt>(
          tickers, [this] { return m_feedback.stopRequested(); })),
      m_scanTicker(tickers(Scheduler::kScanIntervalMs)),
      m_worker(new RunWorker(parts, m_feedback, *m_prompt))
{
    m_thread.setObjectName(QStringLiteral("mirtavel-runs"));
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &RunWorker::scanned, this, &GuiRuntime::onScanned);
    connect(m_worker, &RunWorker::started, this, &GuiRuntime::onStarted);
    connect(m_scanTicker.get(), &Ticker::ticked, this, &GuiRuntime::scanTick);
    m_thread.start();
}

GuiRuntime::~GuiRuntime()
{
    Q_ASSERT(onOwnerThread(this));
    m_feedback.requestStop();
    m_prompt->cancelShown();
    m_thread.quit();
    if (!m_thread.wait(QDeadlineTimer(kRunStopBoundMs))) {
        qCritical("mirtavel: the run in progress did not stop within %d s; quitting without it",
                  kRunStopBoundMs / 1000);
        std::_Exit(EXIT_SUCCESS);
    }
}

void GuiRuntime::start()
{
    Q_ASSERT(onOwnerThread(this));
    if (m_stopping)
        return;
    m_schedulerOn = true;
    emit m_feedback.schedulerStateChanged(text(kActiveText));
    armScan();
}

void GuiRuntime::armScan()
{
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
    if (m_busy) {
        armScan();
        return;
    }
    m_busy = true;
    QMetaObject::invokeMethod(m_worker, &RunWorker::scan, Qt::QueuedConnection);
}

void GuiRuntime::dispatch()
{
    if (m_busy || m_stopping || m_waiting.empty())
        return;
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
    if (m_stopping) {
        auto callbacks = std::move(m_whenStopped);
        m_whenStopped.clear();
        for (auto& done : callbacks)
            done();
        return;
    }
    dispatch();
    if (!m_busy)
        emit idle();
}

void GuiRuntime::stop(std::function<void()> done)
{
    Q_ASSERT(onOwnerThread(this));
    m_stopping = true;
    m_schedulerOn = false;
    m_scanTicker->stop();
    m_waiting.clear();
    m_feedback.requestStop();
    m_prompt->cancelShown();
    if (!done)
        return;
    if (m_busy)
        m_whenStopped.push_back(std::move(done));
    else
        done();
}

} // namespace mirtavel::gui
