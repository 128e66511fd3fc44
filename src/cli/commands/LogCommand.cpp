// log: the entries of a job's log, one tab-separated line each.
#include "cli/commands/Commands.h"
#include "cli/terminal/CommandLine.h"
#include "core/jobs/JobName.h"
#include "core/log/LogMe.h"
#include "core/log/LogReader.h"

namespace mirtavel::cli {

// Reads the log of the named job from the program folder and prints every entry. A missing log
// gives the no-such-job status, and an unreadable one gives the unreadable status.
int runLog(CliContext& context, const QStringList& args)
{
    const CommandLineResult parsed = parseCommandLine(args, {});
    if (!parsed.ok())
        return context.usageError(parsed.error);
    if (parsed.line.positional.size() != 1)
        return context.usageError(QStringLiteral("give one job name"));
    const QString& name = parsed.line.positional.first();
    // A refused name ends with the same status as a missing log, before the folder is even looked
    // up.
    if (const QString problem = leavesFolderProblem(name); !problem.isEmpty()) {
        context.error(QStringLiteral("no log can be named so: %1").arg(problem));
        return kExitNoSuchJob;
    }
    const auto folder = context.programFolder();
    if (!folder)
        return kExitFailure;

    const LogMe logs(*folder, context.clock);
    const LogReadResult read = readLogFile(logs.logPath(name));
    if (read.missing) {
        context.error(QStringLiteral("no log named %1").arg(name));
        return kExitNoSuchJob;
    }
    if (!read.ok()) {
        context.error(QStringLiteral("cannot read %1").arg(read.error));
        return kExitUnreadable;
    }
    // Each entry is printed as date and time, level word and message, separated by tabs.
    for (const LogEntry& entry : read.entries)
        context.out << entry.dateTime << '\t' << levelWord(entry.level()) << '\t' << entry.message
                    << '\n';
    context.out.flush();
    return kExitOk;
}

} // namespace mirtavel::cli
