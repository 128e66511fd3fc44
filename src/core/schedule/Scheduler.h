#pragma once

#include "core/schedule/RunSequence.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace mirtavel {

// One job handed to the run by a scan or a hand start, and how it went.
struct JobRun
{
    QString fileName;
    QString nome; // the name the job goes by: its file's base name
    RunOutcome outcome;
    std::int16_t logLevel = 0; // the job's LOGLevel: whether its log was written
};

struct ScanReport
{
    int filesSeen = 0;
    std::vector<JobRun> runs; // the jobs that were due
    QStringList unreadable;   // one message per job file that could not be read
    QStringList settling;     // job files changed just now, left to the next scan
    bool stopped = false;     // the front end asked to stop; later files were left
};

// The result of a hand start.
struct StartReport
{
    enum class Status
    {
        Ran,
        NoSuchJob,
        Unreadable,
        BadName
    };
    Status status = Status::Ran;
    QString message; // why it did not run
    JobRun run;
};

// The scheduler: every 31 seconds after the end of the previous scan, reads
// every job file afresh, in file-name order, and hands each job to the run,
// which decides whether it is due. A job file that cannot be read is skipped
// and reported; one changed within the last two seconds (which another program
// may still be writing) waits for the next scan; the scan goes on with the
// next file. Each scan also removes the job-file temporaries that killed
// programs left behind.
class Scheduler
{
public:
    static constexpr int kScanIntervalMs = 31000;

    Scheduler(JobFiles& files, LogMe& log, RunFeedback& feedback, RunSequence& runs,
              const Clock& clock);

    // Switches the scheduler state shown to the user (text 128 when on).
    void Operando(bool on);
    bool isOn() const { return m_on; }

    // One tick of the scheduler, over every job file or over `only` these.
    ScanReport scan(const std::optional<QStringList>& only = std::nullopt);
    // Starts the job named `nome` now, whatever its schedule.
    StartReport startNow(const QString& nome);

private:
    JobRun runOne(BackUpJob job, const QString& fileName, Flag runNow);

    JobFiles& m_files;
    LogMe& m_log;
    RunFeedback& m_feedback;
    RunSequence& m_runs;
    const Clock& m_clock;
    bool m_on = false;
};

} // namespace mirtavel
