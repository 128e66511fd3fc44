#pragma once

#include "cli/terminal/TerminalFeedback.h"
#include "cli/terminal/TerminalShutdownPrompt.h"
#include "core/alerts/AlertSettings.h"
#include "core/alerts/MailTransport.h"
#include "core/alerts/SendMail.h"
#include "core/alerts/ShutdownAfterBackup.h"
#include "core/jobs/JobFile.h"
#include "core/log/LogMe.h"
#include "core/platform/MountTable.h"
#include "core/platform/ProcessRunner.h"
#include "core/platform/ShutdownService.h"
#include "core/schedule/RunSequence.h"
#include "core/schedule/Scheduler.h"
#include "core/settings/SettingsStore.h"

#include <memory>

namespace mirtavel::cli {

class CliContext;

// Everything a run needs, wired for a terminal: the job files and logs of the
// program folder, the alert settings, the real mount table and shutdown (off
// with MIRTAVEL_NO_SHUTDOWN), and feedback printed as status lines.
class HeadlessRuntime
{
public:
    HeadlessRuntime(CliContext& context, const QString& programFolder);

    Scheduler& scheduler() { return m_scheduler; }
    TerminalFeedback& feedback() { return m_feedback; }
    // The path of a job's log; empty for a name that cannot name one.
    QString logPath(const QString& nome) const { return m_log.logPath(nome); }

private:
    JobFiles m_files;
    LogMe m_log;
    TerminalFeedback m_feedback;
    SystemMountTable m_mounts;
    SettingsStore m_store;
    AlertSettings m_alertSettings;
    CurlMailTransport m_transport;
    SystemProcessRunner m_processes;
    SendMail m_alerts;
    std::unique_ptr<ShutdownService> m_shutdownService;
    TerminalShutdownPrompt m_prompt;
    ShutdownAfterBackup m_shutdown;
    RunSequence m_runs;
    Scheduler m_scheduler;
};

} // namespace mirtavel::cli
