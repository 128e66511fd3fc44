#pragma once

#include "core/jobs/BackUpJob.h"

#include <QString>
#include <cstdint>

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

// How a run ended, for a front end to report. The job file records only the
// next run and the state, as it always has.
struct RunOutcome
{
    bool due = false;               // the run went past the due check
    bool mediaFailed = false;       // the destination could not take the backup
    bool archiveFailed = false;     // the archive was not made or not seen
    bool stopped = false;           // the front end asked the run to stop
    bool saveFailed = false;        // the job file could not be written back
    bool destinationFailed = false; // the destination failed during the run (full, read-only)
    bool nothingSaved = false;      // no source entry could be saved
    int errors = 0;                 // error lines asked of the log
    int warnings = 0;               // warning lines asked of the log (files left out)
    QString saveError;
    QString failure; // why the run failed, as its error line says it

    // The run did not save what it was asked to: a front end reports it as failed.
    bool failed() const
    {
        return mediaFailed || archiveFailed || destinationFailed || nothingSaved || stopped ||
               saveFailed;
    }
    // What the engines did, for the summary a front end prints.
    std::int64_t filesSaved = 0;
    std::int64_t bytesSaved = 0;
    std::int64_t filesLeftOut = 0;
    std::int64_t milliseconds = 0; // from the media check to the end of the run
};

// Carries out one job: due check, media check, copies or one archive, alerts,
// next run and state written back to the job file, and the shutdown step.
// A run takes the run lock of the program folder, so runs never overlap, even
// across programs. A failing step is skipped and the run goes on with the next.
// A source that saves nothing is a warning; a destination that fails, before or
// during the run, and a run that saved nothing are errors with an alert. A
// destination that keeps failing is retried at every scan but alerted once,
// when the job enters the failed state.
class RunSequence
{
public:
    explicit RunSequence(RunServices services);

    // `readFrom` is the job file the record came from; it names the file the
    // run writes back when the record's Nome cannot name one.
    RunOutcome RunBK(BackUpJob& job, const QString& readFrom = QString());

private:
    RunServices m_services;
};

} // namespace mirtavel
