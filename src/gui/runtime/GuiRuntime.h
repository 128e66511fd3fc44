#pragma once

#include "gui/runtime/GuiFeedback.h"
#include "gui/runtime/RunWorker.h"
#include "gui/runtime/RuntimeParts.h"
#include "gui/runtime/WindowShutdownPrompt.h"
#include "gui/widgets/Ticker.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>

namespace mirtavel::gui {

// The runs of the desktop program. Scans and hand starts happen on one worker
// thread, one at a time: a hand start asked for during a run waits its turn
// and runs next; a scheduler tick during a run is skipped. The scheduler ticks
// 31 seconds after the end of the previous scan. Everything the run reports
// reaches the windows through feedback()'s signals.
class GuiRuntime final : public QObject
{
    Q_OBJECT
public:
    // A run asked to stop ends at its next file or piece; one that does not
    // within this long (a hung network destination) is left behind: the
    // program ends without it. Every file a run writes is written aside, so
    // that leaves no torn copy.
    static constexpr std::chrono::milliseconds kRunStopBound{15000};
    // What the worker thread is given beyond that to leave its event loop.
    static constexpr std::chrono::milliseconds kThreadEndGrace{1000};

    GuiRuntime(const RuntimeParts& parts, const TickerFactory& tickers, QObject* parent = nullptr);
    ~GuiRuntime() override;

    GuiFeedback& feedback() { return m_feedback; }
    WindowShutdownPrompt& shutdownPrompt() { return *m_prompt; }
    Ticker& scanTicker() { return *m_scanTicker; }
    const QString& programFolder() const { return m_programFolder; }

    // Operando(true): the scheduler is on; its first scan comes one interval later.
    void start();
    bool isSchedulerOn() const { return m_schedulerOn; }

    // Starts the job now, or as soon as the run in progress has ended.
    void startNow(const QString& nome);
    // A tick of the scheduler: a scan, unless a run is in progress.
    void scanTick();

    bool isBusy() const { return m_busy; }
    QStringList waitingStarts() const;

    // Asks the run in progress to stop between two files, cancels a shutdown
    // countdown, drops waiting starts and switches the scheduler off; `done`
    // is called once no run is in progress (at once when none is), or once
    // kRunStopBound has passed since the first stop with the run still going.
    void stop(std::function<void()> done = {});
    bool isStopping() const { return m_stopping; }

signals:
    // A hand start that ran, or a job the scan found due.
    void runFinished(const mirtavel::JobRun& run);
    // A hand start that could not run, and why.
    void startRefused(const QString& nome, const QString& why);
    // A job waits for the run in progress to end.
    void startWaiting(const QString& nome);
    // Job files the scan could not read.
    void unreadable(const QStringList& messages);
    // No run is in progress and none waits.
    void idle();

private:
    void dispatch();
    void onScanned(const ScanReport& report);
    void onStarted(const QString& nome, const StartReport& report);
    void runEnded();
    void armScan();
    void callWhenStopped();
    void stopBoundPassed();

    QString m_programFolder;
    GuiFeedback m_feedback;
    std::unique_ptr<WindowShutdownPrompt> m_prompt;
    std::unique_ptr<Ticker> m_scanTicker;
    std::unique_ptr<Ticker> m_stopTicker;
    QDeadlineTimer m_stopDeadline;
    QThread m_thread;
    RunWorker* m_worker;
    std::deque<QString> m_waiting;
    std::vector<std::function<void()>> m_whenStopped;
    bool m_busy = false;
    bool m_schedulerOn = false;
    bool m_stopping = false;
    bool m_runLeftBehind = false; // stopped, and the stop bound passed with the run going
};

} // namespace mirtavel::gui
