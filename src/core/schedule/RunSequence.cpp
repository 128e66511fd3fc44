#include "core/schedule/RunSequence.h"

#include "core/alerts/SendMail.h"
#include "core/alerts/ShutdownAfterBackup.h"
#include "core/engines/copy/CopyEngine.h"
#include "core/engines/destinations/Destinations.h"
#include "core/engines/sources/EngineContext.h"
#include "core/engines/zip/ZipEngine.h"
#include "core/feedback/RunFeedback.h"
#include "core/jobs/JobFile.h"
#include "core/jobs/JobName.h"
#include "core/log/LogMe.h"
#include "core/platform/RunLock.h"
#include "core/schedule/JobExamination.h"
#include "core/schedule/RunWriteBack.h"
#include "core/schedule/Schedule.h"
#include "core/text/Texts.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <functional>
#include <optional>

namespace mirtavel {

namespace {

constexpr int kStartText = 250;
constexpr int kEndText = 251;
constexpr int kInvalidMediaText = 255;
constexpr int kDestinationFailedText = 270;
constexpr int kArchiveWaitSeconds = 15;
constexpr unsigned long kLockPollMilliseconds = 200;

// Passes every call on and remembers whether the front end asked to stop, so
// that every later step of the run knows.
class StopAwareFeedback final : public RunFeedback
{
public:
    explicit StopAwareFeedback(RunFeedback& inner) : m_inner(inner) {}

    bool stopped() const { return m_stopped; }

    void ShowStatus(const QString& t) override { m_inner.ShowStatus(t); }
    void schedulerState(const QString& t) override { m_inner.schedulerState(t); }
    void Trabalhando(bool busy) override { m_inner.Trabalhando(busy); }
    void TrocaIcon(int picture) override { m_inner.TrocaIcon(picture); }
    void DrawGRID() override { m_inner.DrawGRID(); }
    void jobInHand(const QString& nome) override { m_inner.jobInHand(nome); }
    void progress(std::int64_t files, std::int64_t bytes, std::int64_t filesTotal,
                  std::int64_t bytesTotal) override
    {
        m_inner.progress(files, bytes, filesTotal, bytesTotal);
    }
    bool yield() override
    {
        if (!m_stopped && !m_inner.yield())
            m_stopped = true;
        return !m_stopped;
    }

private:
    RunFeedback& m_inner;
    bool m_stopped = false;
};

// The name the job is written back under: its Nome, or, when that cannot name
// a job file, the file it was read from (else its next run would never be
// recorded and it would run at every scan).
QString writeBackName(const BackUpJob& job, const QString& readFrom)
{
    if (jobNameProblem(job.Nome).isEmpty() || readFrom.isEmpty())
        return job.Nome;
    return QFileInfo(readFrom).completeBaseName();
}

// The job file the scan read; a record without one is taken from its Nome.
QString scannedFile(const BackUpJob& job, const QString& readFrom)
{
    return readFrom.isEmpty() ? job.Nome + QLatin1String(kJobFileExtension) : readFrom;
}

// One run between its steps.
class Run
{
public:
    Run(RunServices& services, BackUpJob& record, QString saveName, QString scanned)
        : s(services), job(record), feedback(services.feedback), m_saveName(std::move(saveName)),
          m_fileExisted(
              !services.files.ReadBK(m_saveName + QLatin1String(kJobFileExtension)).missing),
          m_scanned(std::move(scanned)), m_scannedExisted(!services.files.ReadBK(m_scanned).missing)
    {}

    RunServices& s;
    BackUpJob& job;
    StopAwareFeedback feedback;
    RunOutcome outcome;
    QElapsedTimer elapsed; // the time the run takes, for its summary

    void busy(bool on)
    {
        if (m_busy == on)
            return;
        m_busy = on;
        step([&] { feedback.Trabalhando(on); });
    }

    // A step that fails switches the busy indicator off; the run goes on.
    void step(const std::function<void()>& work)
    {
        try {
            work();
        } catch (...) {
            if (m_busy) {
                m_busy = false;
                try {
                    feedback.Trabalhando(false);
                } catch (...) {
                }
            }
        }
    }

    void log(int textNumber, int type) { s.log.SaveToLog(textOrEmpty(textNumber), job.Nome, type); }
    void warn(const QString& message) { s.log.SaveToLog(message, job.Nome, kLogWarning); }
    void alert(int textNumber) { alert(textOrEmpty(textNumber)); }
    void alert(const QString& message)
    {
        step([&] { s.alerts.SendAlert(job, message); });
    }
    // An error that fails the run: logged, alerted and kept for the front end.
    void fail(const QString& message)
    {
        s.log.SaveToLog(message, job.Nome, kLogError);
        outcome.failure = message;
        alert(message);
    }

    // Waits for the run lock of the program folder; false when asked to stop meanwhile.
    bool takeLock(std::optional<RunLock>& lock, bool& waited)
    {
        lock.emplace(s.files.folder(), RunLock::Wait::No);
        while (!lock->held() && lock->busy()) {
            if (!waited)
                feedback.ShowStatus(QStringLiteral("Waiting for another run to end..."));
            waited = true;
            lock.reset();
            if (!feedback.yield())
                return false;
            QThread::msleep(kLockPollMilliseconds);
            lock.emplace(s.files.folder(), RunLock::Wait::No);
        }
        return true;
    }

    // Whether the job is still due once the lock is had, and still there: a job
    // deleted meanwhile does not run. The file the scan read tells, whatever
    // name the run writes back under.
    bool stillDue() const
    {
        const JobReadResult fresh = s.files.ReadBK(m_scanned);
        if (fresh.missing)
            return !m_scannedExisted;
        if (!fresh)
            return true;
        BackUpJob again = *fresh.job;
        again.RunNow = job.RunNow;
        return isDue(again, s.clock.now());
    }

    // How one source entry is handed to an engine, by its kind.
    struct EntryHandlers
    {
        std::function<EntryOutcome(const QString& local)> folder;
        std::function<EntryOutcome(const QString& local)> file;
        std::function<EntryOutcome(const QString& folder, const QString& ext)> ext;
    };

    // Each non-empty source entry in index order. One that cannot run (missing,
    // relative, of an unknown kind) is a warning and saves nothing; one that
    // ends early is a warning, switches the busy indicator off and the run goes
    // on with the next. A destination that fails ends them all.
    void forEachEntry(const JobExamination& sources, EngineContext& engines,
                      const EntryHandlers& handle)
    {
        for (const EntryExamination& entry : sources.entries) {
            if (feedback.stopped() || outcome.destinationFailed)
                return;
            if (!entry.runs()) {
                // A file entry names one file: it is left out like any other.
                if (entry.kind == QLatin1String("file"))
                    ++engines.filesLeftOut;
                warn(entryProblemText(job, entry));
                continue;
            }
            if (!entry.ownBackups.isEmpty())
                warn(ownBackupsText(entry, sources.media.destination));
            EntryOutcome result;
            bool ended = false;
            step([&] {
                if (entry.kind == QLatin1String("folder"))
                    result = handle.folder(entry.local);
                else if (entry.kind == QLatin1String("file"))
                    result = handle.file(entry.local);
                else
                    result = handle.ext(entry.folder, entry.extension);
                ended = true;
            });
            if (result.destinationFailed) {
                outcome.destinationFailed = true;
                fail(textOrEmpty(kDestinationFailedText) + engines.destinationFailure);
            } else if (!result.failure.isEmpty()) {
                warn(entryFailureText(job, entry, result.failure));
                busy(false);
            } else if (ended && !result.stopped) {
                m_savedAnEntry = true;
            }
        }
    }

    // A run that could save none of its sources is an error, never a clean run.
    bool savedNothing()
    {
        if (m_savedAnEntry || feedback.stopped() || outcome.destinationFailed)
            return false;
        outcome.nothingSaved = true;
        fail(nothingSavedText());
        return true;
    }

    void runCopies(const JobExamination& sources, EngineContext& engines)
    {
        forEachEntry(
            sources, engines,
            {
                [&](const QString& local) { return CopyFolder(local, job.Destino, engines); },
                [&](const QString& local) { return CopyOneFile(local, job.Destino, engines); },
                [&](const QString& folder, const QString& ext) {
                    return CopyExt(folder, job.Destino, engines, ext);
                },
            });
        savedNothing();
    }

    void runArchive(const JobExamination& sources, EngineContext& engines)
    {
        QStringList arquivosZip;
        forEachEntry(sources, engines,
                     {
                         [&](const QString& local) {
                             return ZipAddFolder(local, job.Destino, engines, arquivosZip);
                         },
                         [&](const QString& local) {
                             arquivosZip << local;
                             return EntryOutcome::done();
                         },
                         [&](const QString& folder, const QString& ext) {
                             return ZipAddExt(folder, job.Destino, engines, ext, arquivosZip);
                         },
                     });
        // An archive of nothing would replace the last good one.
        if (feedback.stopped() || savedNothing())
            return;

        // A failure inside MakeZip is taken as made: the wait below tells.
        bool made = true;
        step([&] { made = MakeZip(arquivosZip, job, engines, s.clock); });
        if (feedback.stopped())
            return;
        bool visible = false;
        if (made)
            step([&] {
                visible = WaitForFile(kArchiveWaitSeconds, job.Destino, s.clock, feedback);
            });
        const int outcomeText = zipOutcomeText(made, visible);
        log(outcomeText, zipOutcomeLogType(made, visible));
        if (!made || !visible) {
            outcome.archiveFailed = true;
            outcome.failure = textOrEmpty(outcomeText);
            alert(outcomeText);
        }
    }

    // Records the run in its job file (see writeBackRun); a file left alone is
    // said in the log, and the job stays due.
    void writeBack(bool completed)
    {
        const WriteBackResult result =
            writeBackRun(s.files, m_saveName, job, completed, m_fileExisted);
        if (result.error.isEmpty())
            return;
        outcome.saveFailed = true;
        outcome.saveError = result.error;
        s.log.SaveToLog(QStringLiteral("The run could not be recorded in its job file: ") +
                            result.error,
                        job.Nome, kLogError);
    }

    void countEngines(const EngineContext& engines)
    {
        outcome.filesSaved = engines.filesDone;
        outcome.bytesSaved = engines.bytesDone;
        outcome.filesLeftOut = engines.filesLeftOut;
    }

    RunOutcome finish()
    {
        if (elapsed.isValid())
            outcome.milliseconds = elapsed.elapsed();
        outcome.errors = s.log.askedCount(kLogError);
        outcome.warnings = s.log.askedCount(kLogWarning);
        return outcome;
    }

private:
    QString m_saveName;
    bool m_fileExisted; // the job file the run writes back was there at its start
    QString m_scanned;  // the job file the record was read from
    bool m_scannedExisted;
    bool m_busy = false;
    bool m_savedAnEntry = false;
};

} // namespace

RunSequence::RunSequence(RunServices services) : m_services(services) {}

RunOutcome RunSequence::RunBK(BackUpJob& job, const QString& readFrom)
{
    // A job already in the failed state is in the same outage: no new alert.
    const bool alreadyFailed = job.BIcon == kStateMediaFailed;
    if (job.BIcon == kStateMediaFailed)
        job.BIcon = kStateRan;
    if (!isDue(job, m_services.clock.now()))
        return {};

    Run run(m_services, job, writeBackName(job, readFrom), scannedFile(job, readFrom));
    run.outcome.due = true;
    m_services.log.resetCounts();

    std::optional<RunLock> lock;
    bool waited = false;
    if (!run.takeLock(lock, waited)) {
        run.outcome.stopped = true;
        return run.finish();
    }
    // Another program may have run this very job between our read and the lock.
    if (!run.stillDue())
        return {};

    run.elapsed.start();
    run.busy(true);
    const QString savedDestino = job.Destino;

    const MediaPlace place{m_services.mounts, m_services.files.folder(),
                           m_services.clock.now().date()};
    MediaVerdict media;
    media.failure = QStringLiteral("the destination cannot be examined");
    // The log says why once per outage, and whenever the job is started by hand.
    const bool sayWhy = !alreadyFailed || job.RunNow == kTrue;
    run.step([&] { media = CheckDestino(job, m_services.log, place, sayWhy); });
    if (!media.ok()) {
        job.BIcon = kStateMediaFailed;
        job.Destino = savedDestino;
        run.outcome.mediaFailed = true;
        run.outcome.failure = media.logMessage(savedDestino);
        if (!alreadyFailed)
            run.alert(kInvalidMediaText);
        run.writeBack(false);
        run.busy(false);
        return run.finish();
    }

    run.log(kStartText, kLogInformation);
    JobExamination sources;
    run.step([&] { sources = examineSources(job, media); });
    if (sources.shortPassword)
        run.warn(shortPasswordText());
    EngineContext engines{m_services.log, run.feedback, job.Nome, Excecoes::fromJob(job)};
    engines.ownBackups = sources.ownBackups;
    if (job.Tipo != 0)
        run.runArchive(sources, engines);
    else
        run.runCopies(sources, engines);
    run.countEngines(engines);

    if (run.feedback.stopped()) {
        // An interrupted backup is no backup: nothing is recorded, and the job
        // stays due so that it runs again.
        job.Destino = savedDestino;
        run.outcome.stopped = true;
        run.busy(false);
        return run.finish();
    }

    run.step([&] { job.Ultimo = SerialDateTime::fromDateTime(m_services.clock.now()); });
    run.step([&] { job.Proximo = CalcProximo(job, m_services.clock.now()); });
    run.step([&] {
        if (job.ScheduleType)
            job.Hora = SerialDateTime::fromTimeOfDay(job.Proximo.time());
    });
    run.step([&] { job.BIcon = CalcIcone(job); });
    job.Destino = savedDestino;
    run.writeBack(true);
    run.log(kEndText, kLogInformation);
    run.busy(false);
    run.step([&] { run.feedback.DrawGRID(); });
    lock.reset();
    const RunOutcome outcome = run.finish();
    // A program told to stop does not go on to power the computer off.
    if (run.feedback.yield())
        run.step([&] { m_services.shutdown.DesligaPC(job.Desligar, job.Nome); });
    return outcome;
}

} // namespace mirtavel
