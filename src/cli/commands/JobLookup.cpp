#include "commands/JobLookup.h"

#include "jobs/JobName.h"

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
    const JobReadResult read = files.ReadBK(name + QLatin1String(kJobFileExtension));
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

} // namespace mirtavel::cli
