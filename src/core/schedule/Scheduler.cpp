/*
 * Feeds jobs from their files to RunSequence::RunBK. scan reads each listed file afresh and skips
 * files that were just changed or cannot be read. Each readable job goes through runOne with
 * RunNow false, and only the runs the sequence reports as due are kept. startNow does the same for
 * one named job with RunNow true. The shown state is off while a scan runs and on after it.
 * m_feedback.yield is asked between files so the front end can stop a scan.
 */
#include "core/schedule/Scheduler.h"

#include "core/feedback/RunFeedback.h"
#include "core/jobs/JobFile.h"
#include "core/jobs/JobFileText.h"
#include "core/jobs/JobName.h"
#include "core/log/LogMe.h"
#include "core/platform/Clock.h"
#include "core/text/Texts.h"

namespace mirtavel {

namespace {
constexpr int kActiveText = 128;
}

Scheduler::Scheduler(JobFiles& files, LogMe& log, RunFeedback& feedback, RunSequence& runs,
                     const Clock& clock)
    : m_files(files), m_log(log), m_feedback(feedback), m_runs(runs), m_clock(clock)
{}

void Scheduler::Operando(bool on)
{
    m_on = on;
    QString state;
    if (on) {
        try {
            // A missing text leaves the state empty: a blank state is shown instead of the call
            // failing.
            state = ResText(kActiveText);
        } catch (const MissingText&) {
        }
    }
    m_feedback.schedulerState(state);
}

JobRun Scheduler::runOne(BackUpJob job, const QString& fileName, Flag runNow)
{
    job.RunNow = runNow;
    // The log is shared, so its level is set before each run and the run's lines follow this job's
    // level.
    m_log.LOGLevelAtual = job.LOGLevel;
    // The name comes from the file name, not from the Nome inside the record.
    JobRun run{fileName, jobNameOfFile(fileName), {}, job.LOGLevel};
    m_feedback.jobInHand(run.nome);
    run.outcome = m_runs.RunBK(job, fileName);
    return run;
}

ScanReport Scheduler::scan(const std::optional<QStringList>& only)
{
    ScanReport report;
    Operando(false);
    // A stop asked before the first file means no temporaries are removed and no file is read.
    // Operando(true) still runs at the end.
    report.stopped = !m_feedback.yield();
    if (!report.stopped)
        m_files.removeStaleTemporaries();
    const QStringList fileNames = report.stopped ? QStringList() : only.value_or(m_files.list());
    for (const QString& fileName : fileNames) {
        ++report.filesSeen;
        if (changedJustNow(identityOf(m_files.nativePathOf(fileName)), m_clock.now())) {
            report.settling << fileName;
            continue;
        }
        const JobReadResult read = m_files.ReadBK(fileName);
        if (!read) {
            const QString message = read.error.message();
            report.unreadable << message;
            m_feedback.ShowStatus(message);
        } else if (JobRun run = runOne(*read.job, fileName, kFalse); run.outcome.due) {
            report.runs.push_back(std::move(run));
        }
        // The scan stops after the current file when the front end asks or the run itself stopped.
        // Files after it are not counted in filesSeen.
        if (!m_feedback.yield() || (!report.runs.empty() && report.runs.back().outcome.stopped)) {
            report.stopped = true;
            break;
        }
    }
    Operando(true);
    return report;
}

StartReport Scheduler::startNow(const QString& nome)
{
    StartReport report;
    // The name is checked before a file name is built from it.
    if (const QString problem = jobNameProblem(nome); !problem.isEmpty()) {
        report.status = StartReport::Status::BadName;
        report.message = problem;
        return report;
    }
    const QString fileName = nome + QLatin1String(kJobFileExtension);
    const JobReadResult read = m_files.ReadBK(fileName);
    // This is checked before the general failure test, so a missing file reports NoSuchJob rather
    // than Unreadable.
    if (read.missing) {
        report.status = StartReport::Status::NoSuchJob;
        report.message = QStringLiteral("no job named %1").arg(nome);
        return report;
    }
    if (!read) {
        report.status = StartReport::Status::Unreadable;
        report.message = read.error.message();
        return report;
    }
    // A hand start skips the scan's just-changed check.
    report.run = runOne(*read.job, fileName, kTrue);
    return report;
}

} // namespace mirtavel
