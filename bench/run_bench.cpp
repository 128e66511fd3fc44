// The scheduler's own costs:
//   run_bench scan FOLDER [SCANS]      CPU time of one scan of FOLDER's job files
//   run_bench run HOME NAME            a hand start of the job NAME.mvj in HOME
#include "core/alerts/AlertSettings.h"
#include "core/alerts/MailTransport.h"
#include "core/alerts/SendMail.h"
#include "core/alerts/ShutdownAfterBackup.h"
#include "core/feedback/RunFeedback.h"
#include "core/jobs/JobFile.h"
#include "core/log/LogMe.h"
#include "core/platform/MountTable.h"
#include "core/platform/ProcessRunner.h"
#include "core/platform/ShutdownService.h"
#include "core/schedule/Scheduler.h"
#include "core/settings/SettingsStore.h"
#include "core/text/Texts.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

using namespace mirtavel;

namespace {

class NoPrompt final : public ShutdownPrompt
{
public:
    // Cancels every countdown at once, so a run can never go on to a shutdown.
    void showCountdown(ShutdownCountdown& countdown) override { countdown.cancel(); }
};

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The parts of a run that reach outside: no alert is configured and no shutdown
// can happen.
struct Bench
{
    // Members are built in declaration order and each later one holds references to earlier ones
    // (store before settings, settings before alerts, runs before scheduler), so reordering the
    // fields would hand out references to members not yet built.
    explicit Bench(const QString& home) : files(home), log(home, clock) {}

    QTemporaryDir config;
    SystemClock clock;
    JobFiles files;
    LogMe log;
    SilentFeedback feedback;
    SystemMountTable mounts;
    // Settings live in a temporary folder, so no alert is configured.
    SettingsStore store{config.path()};
    AlertSettings settings{store, QStringLiteral("bench")};
    CurlMailTransport transport;
    SystemProcessRunner runner;
    SendMail alerts{settings, transport, runner, clock, QStringLiteral("bench")};
    DisabledShutdownService service;
    NoPrompt prompt;
    ShutdownAfterBackup shutdown{service, prompt, log, QStringLiteral("bench")};
    RunSequence runs{RunServices{files, log, feedback, clock, mounts, alerts, shutdown}};
    Scheduler scheduler{files, log, feedback, runs, clock};
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    setDefaultLang(kEnglish);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args.at(1) == QLatin1String("scan")) {
        Bench bench(args.at(2));
        const int scans = args.size() > 3 ? args.at(3).toInt() : 20;
        // This first scan is left out of the timing.
        bench.scheduler.scan(); // warm the caches as the daemon's earlier scans would
        const double start = cpuSeconds();
        std::size_t ran = 0;
        for (int i = 0; i < scans; ++i)
            ran += bench.scheduler.scan().runs.size();
        // The average over the timed scans: 0.4 CPU seconds over 20 scans prints 0.020000.
        const double perScan = (cpuSeconds() - start) / scans;
        std::printf("%.6f\n", perScan);
        // Exits 1 when any timed scan started a run, since a run's work would then be counted as
        // scan cost.
        return ran == 0 ? 0 : 1;
    }
    if (args.size() == 4 && args.at(1) == QLatin1String("run")) {
        Bench bench(args.at(2));
        const StartReport report = bench.scheduler.startNow(args.at(3));
        const RunOutcome& outcome = report.run.outcome;
        // Success needs the job to have actually run, with no media or archive failure and no
        // warnings or errors.
        const bool ok = report.status == StartReport::Status::Ran && !outcome.mediaFailed &&
                        !outcome.archiveFailed && outcome.warnings == 0 && outcome.errors == 0;
        return ok ? 0 : 1;
    }
    // Any other arguments get this usage line and exit status 64.
    std::fprintf(stderr, "usage: run_bench scan FOLDER [SCANS] | run_bench run HOME NAME\n");
    return 64;
}
