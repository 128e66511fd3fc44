#pragma once

#include "CliContext.h"
#include "jobs/BackUpJob.h"
#include "jobs/JobFile.h"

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

} // namespace mirtavel::cli
