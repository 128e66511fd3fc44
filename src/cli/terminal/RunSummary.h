#pragma once

#include "core/schedule/Scheduler.h"

#include <QString>
#include <QStringList>

namespace mirtavel::cli {

// The end of a run in a few words, as its first line says it: "done",
// "done with 1 warning", "failed: " and the cause; and whether its log could
// not be written.
QString runHeadline(const RunOutcome& outcome);

// What a run did, in lines to print under its headline: the files and bytes
// the destination now holds of it ("nothing was saved" for a failed run that
// left nothing), files left out and the time taken; then the log's path, why
// it could not be written, or how to get a log when the job's level keeps
// none. `logPath` is empty when the job's name cannot name a log.
QStringList runSummary(const JobRun& run, const QString& logPath);

// A job name as it is typed on a command line: quoted for the shell when
// needed, after "--" when it begins with "-".
QString commandLineName(const QString& name);

} // namespace mirtavel::cli
