/*
 * Carries out scans and hand starts on the runs' thread. Each slot builds a fresh RunCore from the
 * stored parts, runs its Scheduler, emits the report and lets the core be destroyed before the
 * next call. The feedback and prompt it passes in are references to objects owned elsewhere.
 */
#include "gui/runtime/RunWorker.h"

#include "core/alerts/AlertSettings.h"
#include "core/alerts/SendMail.h"
#include "core/alerts/ShutdownAfterBackup.h"
#include "core/jobs/JobFile.h"
#include "core/log/LogMe.h"
#include "core/settings/SettingsStore.h"
#include "gui/widgets/OwnerThread.h"

namespace mirtavel::gui {

namespace {

// Everything one scan or hand start works with.
struct RunCore
{
    // Members are built in the order the fields are declared, and each is built after those it is
    // handed. alertSettings reads store, alerts uses alertSettings, and runs takes files, log,
    // alerts and shutdown. Reordering the fields would hand out parts not yet built.
    RunCore(const RuntimeParts& parts, RunFeedback& feedback, ShutdownPrompt& prompt)
        : files(parts.programFolder), log(parts.programFolder, parts.clock),
          store(parts.settingsFolder), alertSettings(AlertSettings::forLanguageInForce(store)),
          alerts(alertSettings, *parts.transport, parts.processes, parts.clock, parts.thisComputer),
          shutdown(parts.shutdownService, prompt, log, QStringLiteral("mirtavel")),
          runs(RunServices{files, log, feedback, parts.clock, parts.mounts, alerts, shutdown}),
          scheduler(files, log, feedback, runs, parts.clock)
    {}

    JobFiles files;
    LogMe log;
    SettingsStore store;
    AlertSettings alertSettings;
    SendMail alerts;
    ShutdownAfterBackup shutdown;
    RunSequence runs;
    Scheduler scheduler;
};

} // namespace

RunWorker::RunWorker(const RuntimeParts& parts, RunFeedback& feedback, ShutdownPrompt& prompt)
    : m_parts(parts), m_feedback(feedback), m_prompt(prompt)
{
    // Registration lets the queued connections copy these report types across threads to
    // GuiRuntime.
    qRegisterMetaType<mirtavel::ScanReport>();
    qRegisterMetaType<mirtavel::StartReport>();
    qRegisterMetaType<mirtavel::JobRun>();
}

void RunWorker::scan()
{
    Q_ASSERT(onOwnerThread(this)); // the runs' thread
    // The core lives on the stack, so nothing from one scan lasts into the next.
    RunCore core(m_parts, m_feedback, m_prompt);
    emit scanned(core.scheduler.scan());
}

void RunWorker::startNow(const QString& nome)
{
    Q_ASSERT(onOwnerThread(this));
    RunCore core(m_parts, m_feedback, m_prompt);
    emit started(nome, core.scheduler.startNow(nome));
}

} // namespace mirtavel::gui
