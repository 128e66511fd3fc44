/*
 * Builds every service a headless backup run needs, in the order of this initializer list. Later
 * entries receive earlier members by reference: the alerts take the settings, the shutdown handler
 * takes the prompt and log, and the run services and scheduler take the files, log and feedback.
 * Feedback is shown when verbose or when stdout is a terminal.
 */
#include "cli/terminal/HeadlessRuntime.h"

#include "cli/terminal/CliContext.h"
#include "core/platform/HostName.h"
#include "core/platform/SystemShutdownService.h"

namespace mirtavel::cli {

HeadlessRuntime::HeadlessRuntime(CliContext& context, const QString& programFolder)
    : m_files(programFolder), m_log(programFolder, context.clock),
      m_feedback(context.out, context.verbose || TerminalFeedback::stdoutIsTerminal()),
      m_store(SettingsStore::defaultFolder()),
      m_alertSettings(AlertSettings::forLanguageInForce(m_store)),
      m_alerts(m_alertSettings, m_transport, m_processes, context.clock, localHostName()),
      m_shutdownService(makeShutdownService(m_processes)),
      m_prompt(context.out, TerminalFeedback::stdoutIsTerminal()),
      m_shutdown(*m_shutdownService, m_prompt, m_log, QStringLiteral("mirtavel-cli")),
      m_runs(
          RunServices{m_files, m_log, m_feedback, context.clock, m_mounts, m_alerts, m_shutdown}),
      m_scheduler(m_files, m_log, m_feedback, m_runs, context.clock)
{}

} // namespace mirtavel::cli
