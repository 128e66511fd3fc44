#pragma once

#include "core/schedule/Scheduler.h"
#include "gui/runtime/RuntimeParts.h"

#include <QObject>

namespace mirtavel {
class RunFeedback;
class ShutdownPrompt;
} // namespace mirtavel

namespace mirtavel::gui {

// Lives on the worker thread and carries out one scan or one hand start at a
// time. The run's parts are put together afresh for each, so that the alert
// settings follow the language in force when it begins.
class RunWorker final : public QObject
{
    Q_OBJECT
public:
    RunWorker(const RuntimeParts& parts, RunFeedback& feedback, ShutdownPrompt& prompt);

public slots:
    void scan();
    void startNow(const QString& nome);

signals:
    void scanned(const mirtavel::ScanReport& report);
    void started(const QString& nome, const mirtavel::StartReport& report);

private:
    RuntimeParts m_parts;
    RunFeedback& m_feedback;
    ShutdownPrompt& m_prompt;
};

} // namespace mirtavel::gui

Q_DECLARE_METATYPE(mirtavel::ScanReport)
Q_DECLARE_METATYPE(mirtavel::StartReport)
Q_DECLARE_METATYPE(mirtavel::JobRun)
