#pragma once

#include "cli/terminal/CliContext.h"
#include "core/jobs/BackUpJob.h"
#include "core/jobs/JobFile.h"

#include <optional>

namespace mirtavel::cli {

// The job files of the program folder; nothing, with the reason said, when the
// folder cannot be had.
std::optional<JobFiles> jobFiles(CliContext& context);

// Reads the job file of this name; nothing, with the reason said, when it
// cannot be had, and `status` the exit status to give then.
std::optional<BackUpJob> readJob(CliContext& context, const JobFiles& files, const QString& name,
                                 int& status);

// Whether no job can have this name; the reason is said.
bool refusesName(CliContext& context, const QString& name);

// The one job name of a command that takes nothing else, with the job files;
// when either cannot be had, no files, the reason said and `status` the exit
// status to give.
struct JobArgument
{
    QString name;
    std::optional<JobFiles> files;
    int status = 0;
};
JobArgument jobArgument(CliContext& context, const QStringList& args);

} // namespace mirtavel::cli
