#pragma once

#include "core/feedback/RunOutcome.h"
#include "core/jobs/BackUpJob.h"

#include <QString>

namespace mirtavel {

class Clock;
class JobFiles;
class LogMe;
class MountTable;
class RunFeedback;
class SendMail;
class ShutdownAfterBackup;

// What a run works with. Every part is owned by the caller.
struct RunServices
{
    JobFiles& files;
    LogMe& log;
    RunFeedback& feedback;
    const Clock& clock;
    const MountTable& mounts;
    SendMail& alerts;
    ShutdownAfterBackup& shutdown;
};

// Carries out one job: due check, media check, copies or one archive, alerts,
// next run and state written back to the job file, and the shutdown step.
// A run takes the run lock of the program folder, so runs never overlap, even
// across programs. A source that saves nothing is a warning; a destination that
// fails, before or during the run, an archive not made, a run that saved no
// file and a step that ended in an exception fail the run: an error line, the
// failed state (0) and an alert when the job enters that state (once per
// outage). A failed run records its time and its next run as the schedule
// says, except a failed media check, which leaves them so that the job is
// tried again at every scan. A failed archive run keeps the last good archive.
class RunSequence
{
public:
    explicit RunSequence(RunServices services);

    // `readFrom` is the job file the record came from (by default "<Nome>.mvj"):
    // the job's identity. The run is recorded there alone, never in another
    // job's file nor in a new one, and logged under that file's name. It is
    // read again once the run may start: a run by the scan whose file changed
    // meanwhile is left to the next scan; one by hand takes the job as it now
    // is, or does not start while the file is being changed.
    RunOutcome RunBK(BackUpJob& job, const QString& readFrom = QString());

private:
    RunServices m_services;
};

} // namespace mirtavel
