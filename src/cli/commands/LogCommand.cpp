// log: the entries of a job's log, one tab-separated line each.
#include "commands/Commands.h"
#include "jobs/JobName.h"
#include "log/LogMe.h"
#include "log/LogReader.h"

namespace mirtavel::cli {

int runLog(CliContext& context, const QStringList& args)
{
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-')))
        return context.usage(QStringLiteral("log NAME"));
    const QString& name = args.first();
    if (const QString problem = leavesFolderProblem(name); !problem.isEmpty()) {
        context.err << "mirtavel-cli: no log named " << name << ": " << problem << Qt::endl;
        return kExitNoSuchJob;
    }
    const auto folder = context.programFolder();
    if (!folder)
        return kExitFailure;

    const LogMe logs(*folder, context.clock);
    const LogReadResult read = readLogFile(logs.logPath(name));
    if (read.missing) {
        context.err << "mirtavel-cli: no log named " << name << Qt::endl;
        return kExitNoSuchJob;
    }
    if (!read.ok()) {
        context.err << "mirtavel-cli: cannot read " << read.error << Qt::endl;
        return kExitUnreadable;
    }
    for (const LogEntry& entry : read.entries)
        context.out << entry.dateTime << '\t' << levelWord(entry.level()) << '\t' << entry.message
                    << '\n';
    context.out.flush();
    return kExitOk;
}

} // namespace mirtavel::cli
