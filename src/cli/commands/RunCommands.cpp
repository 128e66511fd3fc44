// run and daemon: backups started by hand, and the scheduler without a window.
#include "cli/commands/Commands.h"
#include "cli/terminal/CommandLine.h"
#include "cli/terminal/HeadlessRuntime.h"
#include "cli/terminal/RunSummary.h"
#include "cli/terminal/StopSignals.h"
#include "core/jobs/JobFileText.h"

namespace mirtavel::cli {

namespace {

// 0 clean, 1 with warnings (or a log that could not be written), 2 failed.
int runStatus(const RunOutcome& outcome)
{
    // A failed run outranks everything else; warnings, errors or a log failure matter only when it
    // did not fail, e.g. not failed with 2 errors gives 1.
    if (outcome.failed())
        return kExitRunFailed;
    if (outcome.warnings > 0 || outcome.errors > 0 || !outcome.logFailure.isEmpty())
        return kExitFailure;
    return kExitOk;
}

// The headline goes to stderr when the run was not clean; the summary, when
// asked for, to stdout.
void reportRun(CliContext& context, HeadlessRuntime& runtime, const JobRun& run, bool summary)
{
    const RunOutcome& o = run.outcome;
    const QString headline = run.nome + QLatin1String(": ") + runHeadline(o);
    // A run that is not clean always reports its headline on stderr; a clean run prints it on
    // stdout only when a summary is asked for.
    if (runStatus(o) != kExitOk)
        context.error(headline);
    else if (summary)
        context.out << headline << Qt::endl;
    if (summary) {
        for (const QString& line : runSummary(run, runtime.logPath(run.nome)))
            context.out << "  " << line << '\n';
        context.out.flush();
    }
    // A failure to record the run is reported even for a clean run, but it does not change
    // runStatus.
    if (o.saveFailed)
        context.error(QStringLiteral("cannot record the run: %1").arg(o.saveError));
}

// Shared by the option tables of run and daemon.
constexpr OptionRule kVerbose{"--verbose"};

} // namespace

int runRun(CliContext& context, const QStringList& args)
{
    // A static table, so the span handed to the parser refers to storage that lasts.
    static constexpr OptionRule options[] = {kVerbose};
    const CommandLineResult parsed = parseCommandLine(args, options);
    if (!parsed.ok())
        return context.usageError(parsed.error);
    if (parsed.line.positional.size() != 1)
        return context.usageError(QStringLiteral("give one job name"));
    // A global verbose setting stays on; the command's own --verbose can only turn it on.
    context.verbose = context.verbose || parsed.line.has("--verbose");
    const QString& name = parsed.line.positional.first();
    const auto folder = context.programFolder();
    if (!folder)
        return kExitFailure;

    // Declared before the runtime, so the runtime is destroyed first and the signal handling lasts
    // through the whole run.
    StopSignals stopSignals;
    HeadlessRuntime runtime(context, *folder);
    const StartReport start = runtime.scheduler().startNow(name);
    // Each refusal maps to its own exit code, except BadName, which shares kExitNoSuchJob; only
    // Ran goes on to the report.
    switch (start.status) {
    case StartReport::Status::NoSuchJob:
        context.error(start.message);
        return kExitNoSuchJob;
    case StartReport::Status::BadName:
        context.error(QStringLiteral("no job can be named so: %1").arg(start.message));
        return kExitNoSuchJob;
    case StartReport::Status::Unreadable:
        context.error(QStringLiteral("cannot read %1").arg(start.message));
        return kExitUnreadable;
    case StartReport::Status::Ran:
        break;
    }
    reportRun(context, runtime, start.run, true);
    return runStatus(start.run.outcome);
}

int runDaemon(CliContext& context, const QStringList& args)
{
    static constexpr OptionRule options[] = {{"--once"}, kVerbose};
    const CommandLineResult parsed = parseCommandLine(args, options);
    if (!parsed.ok())
        return context.usageError(parsed.error);
    if (!parsed.line.positional.isEmpty())
        return context.usageError(
            QStringLiteral("daemon takes no name: %1").arg(parsed.line.positional.first()));
    const bool once = parsed.line.has("--once");
    context.verbose = context.verbose || parsed.line.has("--verbose");
    const auto folder = context.programFolder();
    if (!folder)
        return kExitFailure;

    StopSignals stopSignals;
    HeadlessRuntime runtime(context, *folder);
    // When chatty, the daemon also prints each run's headline and summary.
    const bool chatty = context.verbose || TerminalFeedback::stdoutIsTerminal();
    if (chatty)
        context.out << "watching " << *folder << Qt::endl;
    int status = kExitOk;
    // Runs at least one scan; afterwards the loop repeats only while wait returns true for the
    // full scan interval.
    do {
        ScanReport report = runtime.scheduler().scan();
        // One scan is all there is: a job file changed just now is looked at
        // again once it has settled.
        if (once && !report.settling.isEmpty() && !report.stopped &&
            stopSignals.wait(kJobFileSettleMs / 1000)) {
            // Only the files still settling are rescanned; unreadable entries and runs are
            // appended, while settling and stopped are replaced.
            ScanReport again = runtime.scheduler().scan(report.settling);
            report.unreadable << again.unreadable;
            report.settling = again.settling;
            report.stopped = again.stopped;
            for (JobRun& run : again.runs)
                report.runs.push_back(std::move(run));
        }
        if (chatty) {
            for (const QString& fileName : report.settling)
                context.out << fileName << ": changed just now, left to the next scan" << Qt::endl;
        }
        for (const QString& message : report.unreadable)
            context.error(QStringLiteral("skipped %1").arg(message));
        for (const JobRun& run : report.runs)
            reportRun(context, runtime, run, chatty);
        // Any skipped file or any run that is not clean marks the status, but the status is
        // returned only with --once.
        if (!report.unreadable.isEmpty())
            status = kExitFailure;
        for (const JobRun& run : report.runs) {
            if (runStatus(run.outcome) != kExitOk)
                status = kExitFailure;
        }
        // Checked after reporting, so runs finished in this scan are printed before the loop ends.
        if (report.stopped || StopSignals::requested())
            break;
    } while (!once && stopSignals.wait(Scheduler::kScanIntervalMs / 1000));
    // A continuous daemon exits with kExitOk however its runs went.
    return once ? status : kExitOk;
}

} // namespace mirtavel::cli
