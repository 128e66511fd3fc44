#pragma once

#include "jobs/BackUpJob.h"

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
    bool due = false;           // the run went past the due check
    bool mediaFailed = false;   // the destination could not take the backup
    bool archiveFailed = false; // the archive was not made or not seen
    bool stopped = false;       // the front end asked the run to stop
    bool saveFailed = false;    // the job file could not be written back
    int errors = 0;             // error lines asked of the log
    int warnings = 0;           // warning lines asked of the log (files left out)
    QString saveError;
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
