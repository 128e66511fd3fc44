#include "schedule/RunSequence.h"

#include "alerts/SendMail.h"
#include "alerts/ShutdownAfterBackup.h"
#include "engines/CopyEngine.h"
#include "engines/Destinations.h"
#include "engines/EngineContext.h"
#include "engines/Masks.h"
#include "engines/ZipEngine.h"
#include "feedback/RunFeedback.h"
#include "jobs/JobFile.h"
#include "jobs/JobName.h"
#include "log/LogMe.h"
#include "platform/RunLock.h"
#include "schedule/Schedule.h"
#include "text/Texts.h"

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
constexpr int kArchiveWaitSeconds = 15;
constexpr unsigned long kLockPollMilliseconds = 200;

QString text(int number)
{
    try {
        return ResText(number);
    } catch (const MissingText&) {
        return QString();
    }
}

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

// One run between its steps.
class Run
{
public:
    Run(RunServices& services, BackUpJob& record, QString saveName)
        : s(services), job(record), feedback(services.feedback), m_saveName(std::move(saveName)),
          m_fileExisted(QFileInfo::exists(
              services.files.pathOf(m_saveName + QLatin1String(kJobFileExtension))))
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

    void log(int textNumber, int type) { s.log.SaveToLog(text(textNumber), job.Nome, type); }
    void alert(int textNumber)
    {
        step([&] { s.alerts.SendAlert(job, text(textNumber)); });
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
    // deleted meanwhile does not run.
    bool stillDue() const
    {
        const JobReadResult fresh = s.files.ReadBK(m_saveName + QLatin1String(kJobFileExtension));
        if (fresh.missing)
            return !m_fileExisted;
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

    // Each non-empty source entry in index order; a kind other than "folder",
    // "file" or "ext" (exactly so) is passed over. An entry that fails as a whole
    // switches the busy indicator off and the run goes on with the next one.
    void forEachEntry(const EntryHandlers& handle)
    {
        for (std::size_t j = 0; j < kSlotCount && !feedback.stopped(); ++j) {
            const QString& local = job.Local[j];
            const QString& kind = job.LocalTipo[j];
            if (local.isEmpty())
                continue;
            EntryOutcome entry;
            step([&] {
                if (kind == QLatin1String("folder"))
                    entry = handle.folder(local);
                else if (kind == QLatin1String("file"))
                    entry = handle.file(local);
                else if (kind == QLatin1String("ext"))
                    entry = handle.ext(MaskFolder(local), MaskExt(local));
            });
            if (!entry.failure.isEmpty())
                busy(false);
        }
    }

    void runCopies(EngineContext& engines)
    {
        forEachEntry({
            [&](const QString& local) { return CopyFolder(local, job.Destino, engines); },
            [&](const QString& local) { return CopyOneFile(local, job.Destino, engines); },
            [&](const QString& folder, const QString& ext) {
                return CopyExt(folder, job.Destino, engines, ext);
            },
        });
    }

    void runArchive(EngineContext& engines)
    {
        QStringList arquivosZip;
        forEachEntry({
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
        if (feedback.stopped())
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
            alert(outcomeText);
        }
    }

    // Writes back what the run owns (the state, and after a completed run the
    // last and next run and the time of an interval job) into the job file as
    // it is now, so that a save made in the editor meanwhile survives.
    void writeBack(bool completed)
    {
        BackUpJob toWrite = job;
        const JobReadResult disk = s.files.ReadBK(m_saveName + QLatin1String(kJobFileExtension));
        // A job deleted or renamed during its run stays gone.
        if (disk.missing && m_fileExisted)
            return;
        if (disk && !disk.missing) {
            toWrite = *disk.job;
            toWrite.BIcon = job.BIcon;
            if (completed) {
                toWrite.Ultimo = job.Ultimo;
                toWrite.Proximo = job.Proximo;
                if (job.ScheduleType && toWrite.ScheduleType)
                    toWrite.Hora = job.Hora;
            }
        }
        if (const auto error = s.files.SaveBK(m_saveName, toWrite)) {
            outcome.saveFailed = true;
            outcome.saveError = error->message();
        }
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
    bool m_busy = false;
};

} // namespace

RunSequence::RunSequence(RunServices services) : m_services(services) {}

RunOutcome RunSequence::RunBK(BackUpJob& job, const QString& readFrom)
{
    if (job.BIcon == kStateMediaFailed)
        job.BIcon = kStateRan;
    if (!isDue(job, m_services.clock.now()))
        return {};

    Run run(m_services, job, writeBackName(job, readFrom));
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

    MediaCheck media;
    run.step(
        [&] { media = CheckDestino(job, m_services.log, m_services.clock, m_services.mounts); });
    if (!media) {
        job.BIcon = kStateMediaFailed;
        job.Destino = savedDestino;
        run.outcome.mediaFailed = true;
        run.alert(kInvalidMediaText);
        run.writeBack(false);
        run.busy(false);
        return run.finish();
    }

    run.log(kStartText, kLogInformation);
    EngineContext engines{m_services.log, run.feedback, job.Nome, Excecoes::fromJob(job)};
    if (job.Tipo != 0)
        run.runArchive(engines);
    else
        run.runCopies(engines);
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
