#include "core/schedule/RunSequence.h"

#include "core/alerts/SendMail.h"
#include "core/alerts/ShutdownAfterBackup.h"
#include "core/engines/copy/CopyEngine.h"
#include "core/engines/destinations/Destinations.h"
#include "core/engines/sources/EngineContext.h"
#include "core/engines/zip/ZipEngine.h"
#include "core/feedback/RunFeedback.h"
#include "core/feedback/RunOutcomeText.h"
#include "core/jobs/JobFile.h"
#include "core/jobs/JobFileText.h"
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
#include <algorithm>
#include <exception>
#include <functional>
#include <optional>

namespace mirtavel {

namespace {

constexpr int kStartText = 250;
constexpr int kEndText = 251;
constexpr int kInvalidMediaText = 255;
constexpr int kDestinationFailedText = 270;
constexpr int kStepFailedText = 280;
constexpr int kSummaryText = 461;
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
    void runEnded(const QString& nome, const RunOutcome& outcome) override
    {
        m_inner.runEnded(nome, outcome);
    }

private:
    RunFeedback& m_inner;
    bool m_stopped = false;
};

// The job file the record was read from; a record without one is taken from
// its Nome.
QString scannedFile(const BackUpJob& job, const QString& readFrom)
{
    return readFrom.isEmpty() ? job.Nome + QLatin1String(kJobFileExtension) : readFrom;
}

// The files of an archive's list; folders end with "/".
std::int64_t filesListed(const QStringList& arquivosZip)
{
    return std::count_if(arquivosZip.cbegin(), arquivosZip.cend(),
                         [](const QString& path) { return !path.endsWith(QLatin1Char('/')); });
}

// One run between its steps.
class Run
{
public:
    Run(RunServices& services, BackUpJob& record, QString fileName, bool inOutage)
        : s(services), job(record), feedback(services.feedback), name(jobNameOfFile(fileName)),
          m_fileName(std::move(fileName)),
          m_fileExisted(!services.files.ReadBK(m_fileName).missing), m_inOutage(inOutage)
    {}

    RunServices& s;
    BackUpJob& job;
    StopAwareFeedback feedback;
    // The name the job goes by, that of its file: its log, its alerts and what
    // the front end is told use it, whatever the file's Nome says.
    const QString name;
    RunOutcome outcome;
    QElapsedTimer elapsed; // the time the run takes, for its summary

    // What the front end, the alerts and the shutdown step do never changes the run.
    static void aside(const std::function<void()>& work) noexcept
    {
        try {
            work();
        } catch (...) {
        }
    }

    void busy(bool on)
    {
        if (m_busy == on)
            return;
        m_busy = on;
        aside([&] { feedback.Trabalhando(on); });
    }

    // A step of the run. One that ends in an exception (no memory, no thread
    // to be had) fails the run: its text is the error line, and no engine
    // works after it. False when it threw.
    bool step(const std::function<void()>& work)
    {
        QString what;
        try {
            work();
            return true;
        } catch (const std::exception& e) {
            what = QString::fromLocal8Bit(e.what());
        } catch (...) {
            what = QStringLiteral("unknown exception");
        }
        outcome.stepFailed = true;
        fail(textOrEmpty(kStepFailedText) + what);
        busy(false);
        return false;
    }

    // Whether the engines must not go on: stopped, the destination failed, or a
    // step threw.
    bool halted() const
    {
        return feedback.stopped() || outcome.destinationFailed || outcome.stepFailed;
    }

    void log(int textNumber, int type) { s.log.SaveToLog(textOrEmpty(textNumber), name, type); }
    void warn(const QString& message) { s.log.SaveToLog(message, name, kLogWarning); }
    // The alert of a failed run: once, and only when the job enters the failed
    // state; a job already failing is in the same outage.
    void alert(const QString& message)
    {
        if (m_inOutage || outcome.newOutage)
            return;
        outcome.newOutage = true;
        BackUpJob named = job;
        named.Nome = name;
        aside([&] { s.alerts.SendAlert(named, message); });
    }
    // An error that fails the run: logged, alerted and kept for the front end.
    void fail(const QString& message)
    {
        s.log.SaveToLog(message, name, kLogError);
        if (outcome.failure.isEmpty())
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

    // Reads the job file again once the lock is had. A run planned from a text
    // that has changed since (saved, run by another program, or read while it
    // was being rewritten in place) does not go ahead as planned: a scan leaves
    // the job to its next round; a start by hand takes the job as the file now
    // holds it, unless the file changed just now or cannot be read, and then
    // says so in the outcome. A job deleted meanwhile does not run. False when
    // the run must not start.
    bool replan(const BackUpJob& planned)
    {
        const JobReadResult fresh = s.files.ReadBK(m_fileName);
        if (fresh.missing)
            return !m_fileExisted;
        BackUpJob again = fresh ? *fresh.job : BackUpJob{};
        again.RunNow = planned.RunNow;
        if (fresh && again == planned)
            return true;
        if (planned.RunNow != kTrue)
            return false;
        const bool settled =
            !changedJustNow(identityOf(s.files.nativePathOf(m_fileName)), s.clock.now());
        if (!fresh || !settled) {
            outcome.notStarted = true;
            outcome.failure = !fresh ? QStringLiteral("its job file changed and cannot be read: ") +
                                           fresh.error.message()
                                     : QStringLiteral("its job file is being changed: start it "
                                                      "again in a moment");
            return false;
        }
        m_inOutage = again.BIcon == kStateMediaFailed;
        again.BIcon = stateAtStart(again);
        job = std::move(again);
        return true;
    }

    // The media check, the engines and the record of the result. True when the
    // run went to its end; false when the media check failed or it was stopped.
    bool carryOut()
    {
        const QString savedDestino = job.Destino;
        const MediaPlace place{s.mounts, s.files.folder(), s.clock.now().date()};
        MediaVerdict media;
        media.failure = QStringLiteral("the destination cannot be examined");
        // The log says why once per outage, and whenever the job is started by hand.
        const bool sayWhy = !m_inOutage || job.RunNow == kTrue;
        step([&] { media = CheckDestino(job, s.log, name, place, sayWhy); });
        if (!media.ok()) {
            job.BIcon = kStateMediaFailed;
            job.Destino = savedDestino;
            outcome.mediaFailed = true;
            if (outcome.failure.isEmpty())
                outcome.failure = media.logMessage(savedDestino);
            alert(textOrEmpty(kInvalidMediaText));
            // Ultimo and Proximo stay: the job is tried again at the next scan.
            writeBack(false);
            busy(false);
            aside([&] { feedback.DrawGRID(); });
            return false;
        }

        log(kStartText, kLogInformation);
        JobExamination sources;
        step([&] { sources = examineSources(job, media, s.mounts); });
        if (sources.shortPassword)
            warn(shortPasswordText());
        EngineContext engines{s.log, feedback, name, Excecoes::fromJob(job)};
        engines.ownBackups = sources.ownBackups;
        if (job.Tipo == 0 && job.SoAlterados != kFalse) {
            engines.copiesOnlyChanged = true;
            engines.earlierVersion = media.earlierVersion;
        }
        if (!halted()) {
            if (job.Tipo != 0)
                runArchive(sources, engines);
            else
                runCopies(sources, engines);
        }
        countEngines(engines);

        if (feedback.stopped() && !outcome.stepFailed) {
            // An interrupted backup is no backup: nothing is recorded, and the job
            // stays due so that it runs again.
            job.Destino = savedDestino;
            outcome.stopped = true;
            busy(false);
            return false;
        }

        const QDateTime now = s.clock.now();
        step([&] { job.Ultimo = SerialDateTime::fromDateTime(now); });
        step([&] { job.Proximo = CalcProximo(job, now); });
        step([&] {
            if (job.ScheduleType)
                job.Hora = SerialDateTime::fromTimeOfDay(job.Proximo.time());
        });
        // A failed run shows so until a run succeeds.
        job.BIcon = outcome.failed() ? kStateMediaFailed : CalcIcone(job);
        job.Destino = savedDestino;
        writeBack(true);
        log(kEndText, kLogInformation);
        busy(false);
        aside([&] { feedback.DrawGRID(); });
        return true;
    }

    // The outcome as the front end gets it.
    RunOutcome end()
    {
        if (elapsed.isValid())
            outcome.milliseconds = elapsed.elapsed();
        outcome.errors = s.log.askedCount(kLogError);
        outcome.warnings = s.log.askedCount(kLogWarning);
        // The log's last line says what the run did; one stopped before it
        // began has none.
        if (elapsed.isValid())
            aside([&] {
                const QString line = runSummaryLine(outcome, defaultLang());
                s.log.SaveRunSummary(textOrEmpty(kSummaryText).arg(line), name);
            });
        outcome.logFailure = s.log.writeFailure();
        aside([&] { s.feedback.runEnded(name, outcome); });
        return outcome;
    }

private:
    // How one source entry is handed to an engine, by its kind.
    struct EntryHandlers
    {
        std::function<EntryOutcome(const QString& local)> folder;
        std::function<EntryOutcome(const QString& local)> file;
        std::function<EntryOutcome(const QString& folder, const QString& ext)> ext;
        std::function<std::int64_t()> filesFound; // so far, by the engine
    };

    // Each non-empty source entry in index order. One that cannot run (missing,
    // not mounted, relative, of an unknown kind), one that ends early and one
    // that finds no file to save are warnings; the run goes on with the next.
    // A destination that fails, or a step that throws, ends them all.
    void forEachEntry(const JobExamination& sources, EngineContext& engines,
                      const EntryHandlers& handle)
    {
        for (const EntryExamination& entry : sources.entries) {
            if (halted())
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
            const std::int64_t foundBefore = handle.filesFound();
            const int warningsBefore = s.log.askedCount(kLogWarning);
            EntryOutcome result;
            const bool ended = step([&] {
                if (entry.kind == QLatin1String("folder"))
                    result = handle.folder(entry.local);
                else if (entry.kind == QLatin1String("file"))
                    result = handle.file(entry.local);
                else
                    result = handle.ext(entry.folder, entry.extension);
            });
            if (!ended)
                return;
            if (result.destinationFailed) {
                outcome.destinationFailed = true;
                fail(textOrEmpty(kDestinationFailedText) + engines.destinationFailure);
            } else if (!result.failure.isEmpty()) {
                warn(entryFailureText(job, entry, result.failure));
                busy(false);
            } else if (!result.stopped && handle.filesFound() == foundBefore &&
                       s.log.askedCount(kLogWarning) == warningsBefore) {
                warn(emptyEntryText(job, entry));
            }
        }
    }

    // A run that saved no file at all failed: nothing it made may take the
    // place of the last good backup.
    bool savedNothing(std::int64_t files)
    {
        if (files > 0 || halted())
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
                [&] { return engines.filesDone + engines.filesUnchanged; },
            });
        // Copies left alone are held as well as new ones.
        savedNothing(engines.filesDone + engines.filesUnchanged);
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
                         [&] { return filesListed(arquivosZip); },
                     });
        // An archive of nothing (or of folders alone) would replace the last good one.
        if (halted() || savedNothing(filesListed(arquivosZip)))
            return;

        const int errorsBefore = s.log.askedCount(kLogError);
        bool made = false;
        if (!step([&] { made = MakeZip(arquivosZip, job, engines, s.clock); }) ||
            feedback.stopped())
            return;
        m_archiveMade = made;
        // MakeZip fails without an error line only when no file could be ordered.
        if (!made && s.log.askedCount(kLogError) == errorsBefore) {
            savedNothing(0);
            return;
        }
        bool visible = false;
        if (made && !step([&] {
                visible = WaitForFile(kArchiveWaitSeconds, job.Destino, s.clock, feedback);
            }))
            return;
        const int outcomeText = zipOutcomeText(made, visible);
        if (made && visible) {
            log(outcomeText, kLogInformation);
            return;
        }
        // The engine's own error line (the archive's folder, a full disk) says why.
        const QString cause = s.log.firstError();
        outcome.archiveFailed = true;
        log(outcomeText, kLogError);
        outcome.failure = cause.isEmpty() ? textOrEmpty(outcomeText) : cause;
        alert(textOrEmpty(outcomeText));
    }

    // Records the run in its job file (see writeBackRun); a file left alone is
    // said in the log, and the job stays due.
    void writeBack(bool completed)
    {
        const WriteBackResult result = writeBackRun(s.files, m_fileName, job, completed);
        if (result.error.isEmpty())
            return;
        outcome.saveFailed = true;
        outcome.saveError = result.error;
        s.log.SaveToLog(QStringLiteral("The run could not be recorded in its job file: ") +
                            result.error,
                        name, kLogError);
    }

    // What the destination now holds of this run: an archive not made holds
    // none of it.
    void countEngines(const EngineContext& engines)
    {
        const bool held = job.Tipo == 0 || m_archiveMade;
        outcome.filesSaved = held ? engines.filesDone : 0;
        outcome.bytesSaved = held ? engines.bytesDone : 0;
        outcome.filesLeftOut = engines.filesLeftOut;
        outcome.filesUnchanged = engines.filesUnchanged;
    }

    QString m_fileName; // the job file the record was read from, and the only one written
    bool m_fileExisted; // it was there when the run was planned
    bool m_inOutage;    // the job was in the failed state when the run began
    bool m_busy = false;
    bool m_archiveMade = false; // this run committed its archive
};

} // namespace

RunSequence::RunSequence(RunServices services) : m_services(services) {}

RunOutcome RunSequence::RunBK(BackUpJob& job, const QString& readFrom)
{
    const BackUpJob planned = job;
    const bool inOutage = job.BIcon == kStateMediaFailed;
    job.BIcon = stateAtStart(job);
    if (!isDue(job, m_services.clock.now()))
        return {};

    Run run(m_services, job, scannedFile(job, readFrom), inOutage);
    run.outcome.due = true;
    m_services.log.resetCounts();

    std::optional<RunLock> lock;
    bool waited = false;
    if (!run.takeLock(lock, waited)) {
        run.outcome.stopped = true;
        return run.end();
    }
    if (!run.replan(planned))
        return run.outcome.notStarted ? run.end() : RunOutcome{};

    run.elapsed.start();
    run.busy(true);
    const bool ranToItsEnd = run.carryOut();
    lock.reset();
    const RunOutcome outcome = run.end();
    // A program told to stop does not go on to power the computer off.
    if (ranToItsEnd && run.feedback.yield())
        Run::aside([&] { m_services.shutdown.DesligaPC(job.Desligar, run.name); });
    return outcome;
}

} // namespace mirtavel
