#pragma once

#include <QString>
#include <cstdint>

namespace mirtavel {

// How a run ended, for a front end to report. The job file records only the
// last and next run and the state, as it always has.
struct RunOutcome
{
    bool due = false;               // the run went past the due check
    bool mediaFailed = false;       // the destination could not take the backup
    bool archiveFailed = false;     // the archive was not made or not seen
    bool stopped = false;           // the front end asked the run to stop
    bool saveFailed = false;        // the job file could not be written back
    bool destinationFailed = false; // the destination failed during the run (full, read-only)
    bool nothingSaved = false;      // no file of any source could be saved
    bool stepFailed = false;        // a step of the run ended in an exception
    bool newOutage = false;         // it failed while the job was not failing: the alert went out
    int errors = 0;                 // error lines asked of the log
    int warnings = 0;               // warning lines asked of the log (files left out)
    QString saveError;
    QString failure;    // why the run failed: its first error line
    QString logFailure; // why the job's log could not be written; empty when it was

    // The run did not save what it was asked to: a front end reports it as failed.
    bool failed() const
    {
        return mediaFailed || archiveFailed || destinationFailed || nothingSaved || stepFailed ||
               stopped || saveFailed;
    }
    // What the destination now holds of this run, for the summary a front end
    // prints: nothing when its archive was not made.
    std::int64_t filesSaved = 0;
    std::int64_t bytesSaved = 0;
    std::int64_t filesLeftOut = 0;
    std::int64_t filesUnchanged = 0; // copies left alone, not counted as saved
    std::int64_t milliseconds = 0;   // from the media check to the end of the run
};

} // namespace mirtavel
