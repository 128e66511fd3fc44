// run and daemon: backups started by hand, and the scheduler without a window.
#include "HeadlessRuntime.h"
#include "StopSignals.h"
#include "commands/Commands.h"

namespace mirtavel::cli {

namespace {

// 0 clean, 1 with warnings, 2 failed.
int runStatus(const RunOutcome& outcome)
{
    if (outcome.failed())
        return kExitRunFailed;
    if (outcome.warnings > 0 || outcome.errors > 0)
        return kExitFailure;
    return kExitOk;
}

void reportRun(CliContext& context, const JobRun& run, bool always)
{
    const RunOutcome& o = run.outcome;
    QString summary;
    if (o.stopped)
        summary = QStringLiteral("stopped before the end; it will run again");
    else if (!o.failure.isEmpty())
        summary = o.failure;
    else if (o.errors + o.warnings > 0)
        summary = QStringLiteral("done with %1 error(s) and %2 warning(s); see its log")
                      .arg(o.errors)
                      .arg(o.warnings);
    else
        summary = QStringLiteral("done");
    const bool trouble = runStatus(o) != kExitOk;
    if (trouble)
        context.err << "mirtavel-cli: " << run.nome << ": " << summary << Qt::endl;
    else if (always)
        context.out << run.nome << ": " << summary << Qt::endl;
    if (o.saveFailed)
        context.err << "mirtavel-cli: cannot record the run: " << o.saveError << Qt::endl;
}

} // namespace

int runRun(CliContext& context, const QStringList& args)
{
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-')))
        return context.usage(QStringLiteral("run NAME"));
    const auto folder = context.programFolder();
    if (!folder)
        return kExitFailure;

    StopSignals stopSignals;
    HeadlessRuntime runtime(context, *folder);
    const StartReport start = runtime.scheduler().startNow(args.first());
    switch (start.status) {
    case StartReport::Status::NoSuchJob:
    case StartReport::Status::BadName:
        context.err << "mirtavel-cli: no job named " << args.first() << ": " << start.message
                    << Qt::endl;
        return kExitNoSuchJob;
    case StartReport::Status::Unreadable:
        context.err << "mirtavel-cli: cannot read " << start.message << Qt::endl;
        return kExitUnreadable;
    case StartReport::Status::Ran:
        break;
    }
    reportRun(context, start.run, context.verbose || TerminalFeedback::stdoutIsTerminal());
    return runStatus(start.run.outcome);
}

int runDaemon(CliContext& context, const QStringList& args)
{
    bool once = false;
    for (const QString& arg : args) {
        if (arg != QLatin1String("--once"))
            return context.usage(QStringLiteral("daemon [--once]"));
        once = true;
    }
    const auto folder = context.programFolder();
    if (!folder)
        return kExitFailure;

    StopSignals stopSignals;
    HeadlessRuntime runtime(context, *folder);
    const bool chatty = context.verbose || TerminalFeedback::stdoutIsTerminal();
    if (chatty)
        context.out << "watching " << *folder << Qt::endl;
    int status = kExitOk;
    do {
        const ScanReport report = runtime.scheduler().scan();
        for (const QString& message : report.unreadable)
            context.err << "mirtavel-cli: skipped " << message << Qt::endl;
        for (const JobRun& run : report.runs)
            reportRun(context, run, chatty);
        if (!report.unreadable.isEmpty())
            status = kExitFailure;
        for (const JobRun& run : report.runs) {
            if (runStatus(run.outcome) != kExitOk)
                status = kExitFailure;
        }
        if (report.stopped || StopSignals::requested())
            break;
    } while (!once && stopSignals.wait(Scheduler::kScanIntervalMs / 1000));
    return once ? status : kExitOk;
}

} // namespace mirtavel::cli
