/*
 * Shared steps of the commands that act on one named job: getting the program folder's job files,
 * reading one job, checking a name, and taking a lone job-name argument. Each helper reports its
 * own failure through context, so callers only return the status it gives.
 */
#include "cli/commands/JobLookup.h"

#include "cli/terminal/CommandLine.h"
#include "core/jobs/JobName.h"

namespace mirtavel::cli {

std::optional<JobFiles> jobFiles(CliContext& context)
{
    const auto folder = context.programFolder();
    if (!folder)
        return std::nullopt;
    return JobFiles(*folder);
}

std::optional<BackUpJob> readJob(CliContext& context, const JobFiles& files, const QString& name,
                                 int& status)
{
    // Names are given without the extension, and the extension is added to reach the file.
    const JobReadResult read = files.ReadBK(name + QLatin1String(kJobFileExtension));
    // Missing is tested before other read failures, so a missing job and an unreadable one get
    // different exit statuses.
    if (read.missing) {
        context.error(QStringLiteral("no job named %1").arg(name));
        status = kExitNoSuchJob;
        return std::nullopt;
    }
    if (!read) {
        context.error(QStringLiteral("cannot read %1").arg(read.error.message()));
        status = kExitUnreadable;
        return std::nullopt;
    }
    return read.job;
}

bool refusesName(CliContext& context, const QString& name)
{
    if (const QString problem = jobNameProblem(name); !problem.isEmpty()) {
        context.error(QStringLiteral("no job can be named so: %1").arg(problem));
        return true;
    }
    return false;
}

JobArgument jobArgument(CliContext& context, const QStringList& args)
{
    JobArgument argument;
    const CommandLineResult parsed = parseCommandLine(args, {});
    if (!parsed.ok()) {
        argument.status = context.usageError(parsed.error);
    } else if (parsed.line.positional.size() != 1) {
        argument.status = context.usageError(QStringLiteral("give one job name"));
    } else if (argument.name = parsed.line.positional.first();
               refusesName(context, argument.name)) {
        argument.status = kExitNoSuchJob;
    } else {
        argument.files = jobFiles(context);
        // A status of kExitOk marks success. Otherwise jobFiles has already reported the reason.
        argument.status = argument.files ? kExitOk : kExitFailure;
    }
    return argument;
}

} // namespace mirtavel::cli
