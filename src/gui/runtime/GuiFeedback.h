#pragma once

#include "core/feedback/RunFeedback.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <atomic>

namespace mirtavel::gui {

// How far the run in progress has come.
struct RunProgress
{
    std::int64_t filesDone = 0;
    std::int64_t bytesDone = 0;
    std::int64_t filesTotal = 0;
    std::int64_t bytesTotal = 0;
};

// The run's feedback, called on the worker thread, turned into signals that
// reach the windows queued on the UI thread. Status lines and progress come
// at most every 50 ms, the latest one always last, so a run of many small
// files cannot flood the window; every other call is passed on at once and in
// order, after the latest status.
class GuiFeedback final : public QObject, public RunFeedback
{
    Q_OBJECT
public:
    static constexpr int kThrottleMs = 50;

    explicit GuiFeedback(QObject* parent = nullptr);

    void ShowStatus(const QString& text) override;
    void schedulerState(const QString& text) override;
    void Trabalhando(bool busy) override;
    void TrocaIcon(int picture) override;
    void DrawGRID() override;
    void jobInHand(const QString& nome) override;
    void runEnded(const QString& nome, const RunOutcome& outcome) override;
    void progress(std::int64_t filesDone, std::int64_t bytesDone, std::int64_t filesTotal,
                  std::int64_t bytesTotal) override;
    // False once a stop was asked for: the run stops between two files.
    bool yield() override;

    // Any thread.
    void requestStop() { m_stop.store(true); }
    bool stopRequested() const { return m_stop.load(); }

signals:
    void statusChanged(const QString& text);
    void schedulerStateChanged(const QString& text);
    void busyChanged(bool busy);
    void pictureChanged(int picture);
    void gridChanged();
    void jobChanged(const QString& nome);
    void runEndedAs(const QString& nome, const mirtavel::RunOutcome& outcome);
    void progressChanged(const mirtavel::gui::RunProgress& progress);

private:
    bool due();
    void flush();

    std::atomic<bool> m_stop{false};
    QElapsedTimer m_sinceEmit;
    QString m_status;
    bool m_statusWaiting = false;
    RunProgress m_progress;
    bool m_progressWaiting = false;
};

} // namespace mirtavel::gui

Q_DECLARE_METATYPE(mirtavel::gui::RunProgress)
Q_DECLARE_METATYPE(mirtavel::RunOutcome)
