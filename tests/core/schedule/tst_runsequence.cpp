/*
 * Drives RunSequence::RunBK, and Scheduler scans over it, against real files in a temporary
 * folder. The checks cover which jobs are due, what is copied or zipped, and what the log, the
 * alert mail, the feedback calls and the job file on disk hold afterwards. Fixture builds on
 * RunFixture, which gives the clock fixed at kNow and the files, log, feedback, alerts, shutdown
 * and mount services. saved() writes a job and reads it back, so each case starts from the job as
 * its file holds it. Cases that need another mount table or feedback build their own RunSequence
 * from the fixture's services with ThrowingFeedback, ThrowingMounts, ChangingMounts or
 * FixedMountTable put in.
 */
#include "PrivateMounts.h"
#include "RunFixture.h"
#include "SmallVolume.h"
#include "SmtpTestServer.h"
#include "TestFiles.h"
#include "core/engines/destinations/Destinations.h"
#include "core/feedback/RunOutcomeText.h"
#include "core/log/LogReader.h"
#include "core/platform/RunLock.h"
#include "core/text/Texts.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/mount.h>
#include <system_error>

using namespace mirtavel;

namespace {

// Monday 14/12/2026, 12:00:20.
const QDateTime kNow(QDate(2026, 12, 14), QTime(12, 0, 20));
// Every run writes one line with this prefix; logMessages() leaves those lines out and summaries()
// keeps only them.
const QString kSummaryMark = QStringLiteral("Run summary: ");

// The text of an alert e-mail's base64 body.
QString mailBody(const QByteArray& message)
{
    // Header and body are split at the first blank line, and the body is read as base64 of UTF-8
    // text.
    const qsizetype start = message.indexOf("\r\n\r\n");
    return QString::fromUtf8(QByteArray::fromBase64(message.mid(start + 4)));
}

// The id of a process that has ended.
qint64 deadProcessId()
{
    // The process has exited by the time its id is returned, so a temporary file named with this
    // id looks like one left behind by a writer that died.
    QProcess process;
    process.start("true", QStringList());
    process.waitForStarted();
    const qint64 pid = process.processId();
    process.waitForFinished();
    return pid;
}

// Sources, a destination, and the run's world.
struct Fixture : RunFixture
{
    // Both folders lie in the fixture's own temporary folder, so each Fixture starts with fresh
    // sources and an empty destination.
    QString sources = temp.filePath("src");
    QString dest = temp.filePath("dest");

    Fixture() : RunFixture(kNow)
    {
        QDir().mkpath(home);
        QDir().mkpath(dest);
        // Two files of 5 and 4 bytes, so a full copy saves 2 files of 9 bytes, as the summary rows
        // expect.
        writeTestFile(sources + "/a.txt", "alpha");
        writeTestFile(sources + "/sub/b.txt", "beta");
        // A server, a sender and the Message key are stored, so a failing case sends a mail that
        // the fixture's transport records.
        alertSettings.store(AlertKey::Message, "1");
        alertSettings.store(AlertKey::SmtpServer, "127.0.0.1");
        alertSettings.store(AlertKey::SmtpSender, "mirtavel@example.com");
    }

    // A job on the weekday schedule with Seg set and time 12:00, copying the sources folder into
    // dest at log level 2 with no shutdown. With kNow on Monday at 12:00:20 it is due, and its
    // next run comes out as 21/12/2026 12:00:00.
    BackUpJob copyJob() const
    {
        BackUpJob job;
        job.Nome = "Docs";
        job.Destino = dest;
        job.LOGLevel = 2;
        job.Desligar = 0;
        job.BIcon = kStateNotRunYet;
        job.Hora = SerialDateTime::fromTimeOfDay(QTime(12, 0));
        job.Seg = kTrue;
        job.Local[0] = sources;
        job.LocalTipo[0] = "folder";
        return job;
    }

    BackUpJob saved(const BackUpJob& job)
    {
        // A result that converts to true means the save failed, and no case can go on without its
        // job file.
        if (files.SaveBK(job.Nome, job))
            qFatal("cannot write the job file");
        // Reading the file back gives the job exactly as a run will later read it.
        return files.ReadBK(job.Nome + ".mvj").job.value();
    }

    // Runs the job as the scan would, from its file.
    RunOutcome run(const QString& fileName)
    {
        BackUpJob job = files.ReadBK(fileName).job.value();
        // The log keeps its own level in LOGLevelAtual, so it must be set from the job before
        // RunBK.
        log.LOGLevelAtual = job.LOGLevel;
        return runs.RunBK(job, fileName);
    }

    BackUpJob onDisk(const QString& name = "Docs") const
    {
        return files.ReadBK(name + ".mvj").job.value();
    }

    // The lines of the runs, each run's summary set aside (see summaries()).
    QStringList logMessages(const QString& name = "Docs") const
    {
        QStringList messages;
        for (const LogEntry& entry : parseLog(readTestFile(log.logPath(name)))) {
            if (!entry.message.startsWith(kSummaryMark))
                messages << entry.message;
        }
        return messages;
    }

    // The summary line of each run, without its mark.
    QStringList summaries(const QString& name = "Docs") const
    {
        QStringList lines;
        for (const LogEntry& entry : parseLog(readTestFile(log.logPath(name)))) {
            if (entry.message.startsWith(kSummaryMark))
                lines << entry.message.mid(kSummaryMark.size());
        }
        return lines;
    }

    // The lines of one level, any summary of that level included.
    QStringList logMessages(LogLevel level, const QString& name = "Docs") const
    {
        QStringList messages;
        for (const LogEntry& entry : parseLog(readTestFile(log.logPath(name)))) {
            if (entry.level() == level)
                messages << entry.message;
        }
        return messages;
    }

    // Runs the job now, as a start by hand does, whatever its schedule.
    RunOutcome runNow(const QString& fileName = "Docs.mvj")
    {
        BackUpJob job = files.ReadBK(fileName).job.value();
        // RunNow makes the run skip the due check, so the job runs at whatever time the clock
        // shows.
        job.RunNow = kTrue;
        log.LOGLevelAtual = job.LOGLevel;
        return runs.RunBK(job, fileName);
    }

    QStringList archiveNames(const QString& archive) const
    {
        QProcess unzip;
        // unzip -Z1 lists one entry name per line, with folder names ending in a slash.
        unzip.start("unzip", {"-Z1", archive});
        unzip.waitForFinished();
        return QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
};

// Feedback that throws, as a step of the run may, at the first call that
// begins with `at` ("ShowStatus:", "TrocaIcon:5"): a system_error, or a
// bad_alloc when `what` names it.
struct ThrowingFeedback final : SilentFeedback
{
    // An empty call text means this feedback never throws.
    ThrowingFeedback(QString call, QString exception)
        : at(std::move(call)), what(std::move(exception))
    {}
    QString at;
    QString what;
    bool thrown = false;

    void maybeThrow(const QString& call)
    {
        // Throws at most once, so later calls made while the run fails and cleans up go through.
        if (thrown || at.isEmpty() || !call.startsWith(at))
            return;
        thrown = true;
        if (what == QLatin1String("std::bad_alloc"))
            throw std::bad_alloc();
        // EAGAIN gives the text "Resource temporarily unavailable" that the data rows expect in
        // the error line.
        throw std::system_error(EAGAIN, std::generic_category());
    }
    void ShowStatus(const QString& text) override { maybeThrow("ShowStatus:" + text); }
    void TrocaIcon(int picture) override
    {
        maybeThrow(QStringLiteral("TrocaIcon:%1").arg(picture));
    }
};

// The mount table of "/" alone, or one that cannot be read for lack of resources.
struct ThrowingMounts final : MountTable
{
    explicit ThrowingMounts(QString exception) : what(std::move(exception)) {}
    QString what;
    // Mutable so that the const mounts() can record that it threw.
    mutable bool thrown = false;
    std::vector<MountPoint> mounts() const override
    {
        if (!what.isEmpty()) {
            thrown = true;
            throw std::system_error(EAGAIN, std::generic_category());
        }
        // With no exception to throw, the table holds the root mount alone, on ext4.
        return parseMountInfo("22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n");
    }
};

// A mount table the test changes between scans.
struct ChangingMounts final : MountTable
{
    // Starts with the root mount alone; a case appends lines to this text, and each later mounts()
    // call parses it again.
    QByteArray text = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
    std::vector<MountPoint> mounts() const override { return parseMountInfo(text); }
};

QString systemError(int error)
{
    // The locale's text for an errno value, as the run writes it into warnings and errors.
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

class TestRunSequence : public QObject
{
    Q_OBJECT

private slots:
    // Every case compares English log text; cases that switch language set English back.
    void initTestCase() { setDefaultLang(kEnglish); }

    void jobNotDueIsLeftAsItsFileHoldsIt()
    {
        Fixture f;
        BackUpJob job = f.copyJob();
        // No day flag is set, so the job is not due; its file, failed state included, must stay
        // byte for byte the same, and nothing may be shown or logged.
        job.BIcon = kStateMediaFailed;
        job.Seg = kFalse;
        f.saved(job);
        const QByteArray before = readTestFile(f.home + "/Docs.mvj");
        const RunOutcome outcome = f.run("Docs.mvj");
        QVERIFY(!outcome.due);
        QCOMPARE(readTestFile(f.home + "/Docs.mvj"), before);
        QVERIFY(f.feedback.calls.isEmpty());
        QVERIFY(!QFile::exists(f.home + "/Docs.LOG"));
    }

    void mediaFailureMarksTheJobAndAlerts()
    {
        Fixture f;
        BackUpJob job = f.copyJob();
        // A path under /media that does not exist counts as an absent removable medium.
        job.Destino = "/media/mirtavel-absent-medium/bk";
        job.Proximo = SerialDateTime::fromParts(QDate(2026, 12, 14), QTime(12, 0));
        f.saved(job);
        const RunOutcome outcome = f.run("Docs.mvj");
        QVERIFY(outcome.mediaFailed);
        const BackUpJob after = f.onDisk();
        QCOMPARE(after.BIcon, int(kStateMediaFailed));
        // Proximo stays as saved and Ultimo stays unset, so the job is tried again at the next
        // scan.
        QCOMPARE(after.Proximo, job.Proximo);
        QVERIFY(after.Ultimo.isUnset());
        QCOMPARE(after.Destino, job.Destino);
        QCOMPARE(f.transport.messages.size(), 1);
        QVERIFY(
            mailBody(f.transport.messages.first()).endsWith("\r\n\r\nThis media type is invalid."));
        // The media check fails before the job's start is logged.
        QVERIFY(!f.logMessages().contains("Starting backup job."));
        // The grid shows the failed state at once.
        QCOMPARE(f.feedback.calls, (QStringList{"Trabalhando:-1", "Trabalhando:0", "DrawGRID"}));
    }

    void copyRunRecordsItsResult()
    {
        Fixture f;
        f.saved(f.copyJob());
        const RunOutcome outcome = f.run("Docs.mvj");
        QVERIFY(outcome.due && !outcome.mediaFailed && outcome.warnings == 0);
        // The copy keeps each source's absolute path below a Root folder in the destination.
        const QString mirror = f.dest + "/Root" + f.sources;
        QCOMPARE(readTestFile(mirror + "/a.txt"), QByteArray("alpha"));
        QCOMPARE(readTestFile(mirror + "/sub/b.txt"), QByteArray("beta"));
        QCOMPARE(f.logMessages(), (QStringList{"Writing to valid media of type:ext4",
                                               "Starting backup job.", "Backup finished."}));
        const BackUpJob after = f.onDisk();
        // Ultimo is the clock's time, and Proximo is the next Monday at the job's 12:00.
        QCOMPARE(after.Ultimo.toText(), QStringLiteral("14/12/2026 12:00:20"));
        QCOMPARE(after.Proximo.toText(), QStringLiteral("21/12/2026 12:00:00"));
        QCOMPARE(after.BIcon, int(kStateRan));
        QCOMPARE(after.Destino, f.dest); // the trailing separator the engine adds stays out
        QCOMPARE(f.feedback.calls.first(), QStringLiteral("Trabalhando:-1"));
        QCOMPARE(f.feedback.calls.mid(f.feedback.calls.size() - 2),
                 (QStringList{"Trabalhando:0", "DrawGRID"}));
        QVERIFY(f.transport.messages.isEmpty());
    }

    void intervalJobTimeFollowsItsNextRun()
    {
        Fixture f;
        BackUpJob job = f.copyJob();
        // ScheduleType set with ScheduleInterval 0 makes the next run come out two hours after
        // kNow, 14:00:20, and Hora follows that next run.
        job.ScheduleType = kTrue;
        job.ScheduleInterval = 0;
        f.saved(job);
        f.run("Docs.mvj");
        QCOMPARE(f.onDisk().Proximo.toText(), QStringLiteral("14/12/2026 14:00:20"));
        QCOMPARE(f.onDisk().Hora.toText(), QStringLiteral("14:00:20"));
    }

    // What the editor saves while the job runs stays; the run sets the time of
    // the next run only while the job on disk is still one by interval.
    void editorSaveDuringTheRunSurvives_data()
    {
        QTest::addColumn<bool>("byInterval"); // the job as the run read it
        QTest::newRow("weekday job, new time") << false;
        QTest::newRow("interval job saved as a weekday job") << true;
    }
    void editorSaveDuringTheRunSurvives()
    {
        QFETCH(bool, byInterval);
        Fixture f;
        BackUpJob job = f.copyJob();
        job.ScheduleType = toFlag(byInterval);
        f.saved(job);
        // At the first yield of the engine, in the middle of the copy, the editor saves its own
        // version of the job.
        f.feedback.onYield = [&f](int count) {
            if (count != 1)
                return;
            BackUpJob edited = f.onDisk();
            edited.Comentario = "changed while running";
            edited.ScheduleType = kFalse;
            // The edit turns the job into a weekday job at 08:00 with a second source.
            edited.Hora = SerialDateTime::fromTimeOfDay(QTime(8, 0));
            edited.Local[1] = f.sources + "/sub";
            edited.LocalTipo[1] = "folder";
            edited.BIcon = kStateNotRunYet;
            f.files.SaveBK(edited.Nome, edited);
        };
        f.run("Docs.mvj");
        // The raw bytes are checked too, so the Hora line on disk must be the editor's and not one
        // the run wrote back.
        QVERIFY2(readTestFile(f.home + "/Docs.mvj").contains("\r\nHora=08:00:00\r\n"),
                 readTestFile(f.home + "/Docs.mvj").constData());
        const BackUpJob after = f.onDisk();
        QCOMPARE(after.ScheduleType, kFalse);
        QCOMPARE(after.Comentario, QStringLiteral("changed while running"));
        QCOMPARE(after.LocalTipo[1], QStringLiteral("folder"));
        QCOMPARE(after.Ultimo.toText(), QStringLiteral("14/12/2026 12:00:20"));
        // The run's own schedule: next Monday, or the interval's next run.
        QCOMPARE(after.Proximo.toText(), byInterval ? QStringLiteral("14/12/2026 14:00:20")
                                                    : QStringLiteral("21/12/2026 12:00:00"));
        QCOMPARE(after.BIcon, int(kStateRan));
    }

    void jobDeletedDuringItsRunStaysDeleted()
    {
        Fixture f;
        f.saved(f.copyJob());
        f.feedback.onYield = [&f](int count) {
            // The job file is removed in the middle of the run; the run must not write it back,
            // and the missing file is not a failed save.
            if (count == 1)
                QFile::remove(f.home + "/Docs.mvj");
        };
        const RunOutcome outcome = f.run("Docs.mvj");
        QVERIFY(outcome.due && !outcome.saveFailed);
        QVERIFY(!QFile::exists(f.home + "/Docs.mvj"));
    }

    void stopAskedAtTheEndSkipsTheShutdown()
    {
        Fixture f;
        BackUpJob job = f.copyJob();
        job.Desligar = 1;
        f.saved(job);
        int engineYields = 0;
        f.feedback.onYield = [&](int count) { engineYields = count; };
        {
            // A separate Fixture, with its own folders, runs the same job once only to learn how
            // many yields the engines make; f itself has not run yet.
            Fixture counting;
            counting.saved(job);
            counting.feedback.onYield = [&](int count) { engineYields = count; };
            counting.run("Docs.mvj");
        }
        // Every yield of the engines passes; the one before the shutdown step asks to stop.
        f.feedback.onYield = nullptr;
        f.feedback.stopAfterYields = engineYields;
        f.run("Docs.mvj");
        // The job records a finished run in the shutdown state, yet no prompt is shown and nothing
        // is powered off.
        QCOMPARE(f.onDisk().BIcon, int(kStateRanWithShutdown));
        QVERIFY(f.prompt.countersAtStart.isEmpty());
        QVERIFY(f.shutdownService.powerOffs.isEmpty());
    }

    void stoppedRunRecordsNothing()
    {
        Fixture f;
        const BackUpJob job = f.saved(f.copyJob());
        // Stopping at the first yield stops the run in the middle of its copy.
        f.feedback.stopAfterYields = 1;
        const RunOutcome outcome = f.run("Docs.mvj");
        QVERIFY(outcome.stopped);
        // The job on disk equals the saved one, so nothing marks the run as done and the job will
        // run again.
        QCOMPARE(f.onDisk(), job);
        QVERIFY(!f.logMessages().contains("Backup finished."));
        // The feedback still ends with the working flag cleared.
        QCOMPARE(f.feedback.calls.last(), QStringLiteral("Trabalhando:0"));
    }

    void archiveRun()
    {
        Fixture f;
        BackUpJob job = f.copyJob();
        // Tipo 1 makes an archive run, and Destino names the ZIP file itself.
        job.Tipo = 1;
        job.Destino = f.dest + "/docs.zip";
        // a.txt is listed on its own and also lies inside the sources folder.
        job.Local[1] = f.sources + "/a.txt";
        job.LocalTipo[1] = "file";
        f.saved(job);
        const RunOutcome outcome = f.run("Docs.mvj");
        QVERIFY(!outcome.archiveFailed);
        QCOMPARE(f.logMessages(),
                 (QStringList{"Writing to valid media of type:ext4", "Starting backup job.",
                              "ZIP file created.", "The ZIP file was created successfully.",
                              "Backup finished."}));
        QProcess unzip;
        unzip.start("unzip", {"-Z1", f.dest + "/docs.zip"});
        QVERIFY(unzip.waitForFinished());
        const QString root = "Root" + f.sources;
        QCOMPARE(QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
                 (QStringList{root + '/', root + "/a.txt", root + "/sub/",
                              root + "/sub/b.txt"})); // a.txt twice, stored once
        // Destino is written back unchanged, file name included.
        QCOMPARE(f.onDisk().Destino, job.Destino);
    }

    void archiveFailureIsLoggedAndAlerted()
    {
        Fixture f;
        BackUpJob job = f.copyJob();
        job.Tipo = 1;
        // The ZIP file's folder does not exist, so the archive cannot be created.
        job.Destino = f.dest + "/missing-folder/docs.zip";
        f.saved(job);
        const RunOutcome outcome = f.run("Docs.mvj");
        QVERIFY(outcome.archiveFailed);
        QVERIFY(f.logMessages().contains("ZIP process error"));
        // A failed archive still ends the run normally in the log.
        QCOMPARE(f.logMessages().last(), QStringLiteral("Backup finished."));
        QCOMPARE(f.transport.messages.size(), 1);
        QVERIFY(mailBody(f.transport.messages.first()).endsWith("\r\n\r\nZIP process error"));
        // The cause is the engine's own line, naming the missing folder.
        QVERIFY2(outcome.failure.startsWith("Unable to create the ZIP file. " + f.dest +
                                            "/missing-folder"),
                 qPrintable(outcome.failure));
        // Unlike a media failure, a failed archive records Ultimo and Proximo; only the state
        // shows the failure.
        QCOMPARE(f.onDisk().BIcon, int(kStateMediaFailed));
        QCOMPARE(f.onDisk().Ultimo.toText(), QStringLiteral("14/12/2026 12:00:20"));
        QCOMPARE(f.onDisk().Proximo.toText(), QStringLiteral("21/12/2026 12:00:00"));
    }

    void shutdownComesAfterTheWholeRun_data()
    {
        QTest::addColumn<int>("cancelAfter");
        QTest::addColumn<int>("powerOffs");
        // In the first row the prompt is cancelled, so nothing powers off; with -1 the countdown
        // runs out and the computer powers off once.
        QTest::newRow("cancelled") << 3 << 0;
        QTest::newRow("countdown ran out") << -1 << 1;
    }
    void shutdownComesAfterTheWholeRun()
    {
        QFETCH(int, cancelAfter);
        QFETCH(int, powerOffs);
        Fixture f;
        BackUpJob job = f.copyJob();
        job.Desligar = 1;
        f.saved(job);
        bool recordedFirst = false;
        f.prompt.cancelAfter = cancelAfter;
        // onShow runs as the shutdown prompt appears; it records whether the job state and the
        // final log line were already written by then.
        f.prompt.onShow = [&] {
            recordedFirst = f.onDisk().BIcon == kStateRanWithShutdown &&
                            f.logMessages().last() == QStringLiteral("Backup finished.");
        };
        f.run("Docs.mvj");
        QVERIFY(recordedFirst);
        QCOMPARE(f.shutdownService.powerOffs.size(), powerOffs);
        // Powering off adds one more log line after "Backup finished.".
        QCOMPARE(f.logMessages().last(), powerOffs ? QStringLiteral("Shutting down this computer.")
                                                   : QStringLiteral("Backup finished."));
    }

    // Every line the run does not own keeps its bytes and its line end; a
    // line it adds takes the line end of the file.
    void aRunChangesOnlyItsOwnLines_data()
    {
        QTest::addColumn<QByteArray>("end");
        QTest::newRow("CR LF") << QByteArray("\r\n");
        QTest::newRow("LF") << QByteArray("\n");
    }
    void aRunChangesOnlyItsOwnLines()
    {
        QFETCH(QByteArray, end);
        Fixture f;
        // A file as a person might write it: a comment line, a lower-case section name, a value
        // ending in a backslash and a key with spaces around "=", none of which the run owns.
        const QByteArray head = "; kept as written\r\n[geral]\r\nNome=Docs\r\n"
                                "Comentario=C:\\new\\temp\\\r\nDestino=" +
                                f.dest.toUtf8() + "\r\nDesligar=0\r\nExtra = not ours\r\n";
        QByteArray before = head +
                            "[LOG]\r\nBIcon=4\r\nLOGLevel=2\r\n[Agenda]\r\n"
                            "Hora=12:00\r\nProximo=00:00:00\r\n[Dias]\r\nSeg=-1\r\n"
                            "[Locais]\r\nLocal0=" +
                            f.sources.toUtf8() + "\r\nLocalTipo0=folder\r\nLocalEX0=\r\n";
        // Each row swaps every line end, so the LF row holds no CR at all.
        before.replace("\r\n", end);
        writeTestFile(f.home + "/Docs.mvj", before);
        QVERIFY(f.run("Docs.mvj").due);
        QByteArray expected = before;
        // Only BIcon and Proximo change in place; Ultimo, absent before, is added as the last line
        // of its section, before [Dias], with the file's own line end.
        expected.replace("BIcon=4", "BIcon=2")
            .replace("Proximo=00:00:00", "Proximo=21/12/2026 12:00:00")
            .replace("[Dias]", "Ultimo=14/12/2026 12:00:20" + end + "[Dias]");
        QCOMPARE(readTestFile(f.home + "/Docs.mvj"), expected);
        // The backslashes in Comentario are read back as written, not as escapes.
        QCOMPARE(f.onDisk().Comentario, QStringLiteral("C:\\new\\temp\\"));
    }

    // An entry that saves nothing is a warning naming it and the reason; the
    // other entries still run and the run is not a failure.
    void sourcesThatSaveNothingWarn_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("local"); // "@" stands for the sources folder
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("senha");
        QTest::addColumn<QString>("warning"); // "#" stands for the text of ENOENT
        QTest::newRow("copy, missing folder")
            << 0 << "@/gone"
            << "folder"
            << ""
            << "Ignoring an error while copying the file @/gone=#";
        QTest::newRow("copy, missing file")
            << 0 << "@/gone.txt"
            << "file"
            << ""
            << "Ignoring an error while copying the file @/gone.txt=#";
        QTest::newRow("copy, relative")
            << 0 << "docs"
            << "folder"
            << ""
            << "Ignoring an error while copying the file docs=not an absolute path";
        QTest::newRow("copy, unknown kind") << 0 << "@"
                                            << "Folder"
                                            << ""
                                            << "Ignoring an error while copying the file @=unknown "
                                               "kind \"Folder\" (folder, file or ext)";
        QTest::newRow("copy, extension without a mask")
            << 0 << "@"
            << "ext"
            << ""
            << "Ignoring an error while copying the file @=not of the form FOLDER/*.EXT";
        QTest::newRow("zip, missing folder")
            << 1 << "@/gone"
            << "folder"
            << ""
            << "Error preparing the collection of ZIP files.@/gone=#";
        QTest::newRow("zip, missing file") << 1 << "@/gone.txt"
                                           << "file"
                                           << ""
                                           << "Unable to add 11Root@/gone.txt";
        QTest::newRow("zip, short password")
            << 1 << "@/a.txt"
            << "file"
            << "abc"
            << "The password has fewer than 4 characters: the ZIP file is written without a "
               "password.";
    }
    void sourcesThatSaveNothingWarn()
    {
        QFETCH(int, tipo);
        QFETCH(QString, local);
        QFETCH(QString, kind);
        QFETCH(QString, senha);
        QFETCH(QString, warning);
        Fixture f;
        local.replace('@', f.sources);
        // Paths and the ENOENT text differ from machine to machine, so they are put into the row's
        // texts here.
        warning.replace('@', f.sources).replace('#', systemError(ENOENT));
        BackUpJob job = f.copyJob();
        job.Tipo = tipo;
        if (tipo != 0)
            job.Destino = f.dest + "/all.zip";
        job.Senha = senha;
        job.Local[0] = local;
        job.LocalTipo[0] = kind;
        // Local[1] is always a good folder, so each row has an entry that saves something and the
        // run as a whole succeeds.
        job.Local[1] = f.sources + "/sub";
        job.LocalTipo[1] = "folder";
        f.saved(job);

        const RunOutcome outcome = f.run("Docs.mvj");
        // One entry that saves nothing is a warning and not an error, so the run does not fail.
        QVERIFY(!outcome.failed());
        QCOMPARE(outcome.errors, 0);
        QCOMPARE(f.logMessages(LogLevel::Warning), QStringList{warning});
        QCOMPARE(outcome.warnings, 1);
        // Only a missing single file counts as a file left out; a missing folder or a rejected
        // entry counts none.
        QCOMPARE(outcome.filesLeftOut, local.endsWith("gone.txt") ? 1 : 0);
        if (tipo == 0)
            QVERIFY(QFile::exists(f.dest + "/Root" + f.sources + "/sub/b.txt"));
        else
            QVERIFY(f.archiveNames(job.Destino).contains("Root" + f.sources + "/sub/b.txt"));
    }

    // A run that saves no file at all is an error with an alert and the failed
    // state; a ZIP run then keeps the archive of its last good run. Each entry
    // that saved nothing is a warning naming it.
    void nothingSavedIsAnError_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("local1"); // "@" stands for the sources folder
        QTest::addColumn<QString>("kind1");
        QTest::addColumn<QString>("warning1"); // the entry's warning, after the text of its kind
        QTest::newRow("copy, relative") << 0 << "relative/path"
                                        << "folder"
                                        << "relative/path=not an absolute path";
        QTest::newRow("zip, relative") << 1 << "relative/path"
                                       << "folder"
                                       << "relative/path=not an absolute path";
        QTest::newRow("copy, no file of the extension") << 0 << "@/*.jpg"
                                                        << "ext"
                                                        << "@/*.jpg=no file to save";
        QTest::newRow("zip, no file of the extension") << 1 << "@/*.jpg"
                                                       << "ext"
                                                       << "@/*.jpg=no file to save";
        QTest::newRow("zip, empty folder") << 1 << "@/empty"
                                           << "folder"
                                           << "@/empty=no file to save";
    }
    void nothingSavedIsAnError()
    {
        QFETCH(int, tipo);
        QFETCH(QString, local1);
        QFETCH(QString, kind1);
        QFETCH(QString, warning1);
        Fixture f;
        // empty/inner makes folders with no file in them, for the empty-folder row.
        QDir().mkpath(f.sources + "/empty/inner"); // folders, but no file
        local1.replace('@', f.sources);
        const QString kindText =
            tipo != 0 ? QStringLiteral("Error preparing the collection of ZIP files.")
                      : QStringLiteral("Ignoring an error while copying the file ");
        warning1 = kindText + warning1.replace('@', f.sources);
        BackUpJob job = f.copyJob();
        job.Tipo = tipo;
        job.Destino = tipo != 0 ? f.dest + "/all.zip" : f.dest;
        // An archive with known bytes is put in place first, to show that a failed ZIP run leaves
        // it untouched; a copy row has it as a plain file in the destination.
        writeTestFile(f.dest + "/all.zip", "the last good archive");
        // Local[0] is a missing folder and Local[3] the row's entry; both save nothing, which
        // gives two warnings and no saved file.
        job.Local[0] = f.sources + "/gone";
        job.Local[3] = local1;
        job.LocalTipo[3] = kind1;
        f.saved(job);

        const RunOutcome outcome = f.run("Docs.mvj");
        // nothingSaved makes the run failed, though each entry on its own only warns.
        QVERIFY(outcome.nothingSaved && outcome.failed());
        QCOMPARE(outcome.filesSaved, std::int64_t(0));
        QCOMPARE(f.logMessages(LogLevel::Error), QStringList{"No source could be saved."});
        QCOMPARE(outcome.failure, QStringLiteral("No source could be saved."));
        const QStringList warnings = f.logMessages(LogLevel::Warning);
        QCOMPARE(warnings.size(), 2);
        QCOMPARE(warnings.last(), warning1);
        QCOMPARE(f.transport.messages.size(), 1);
        QVERIFY(
            mailBody(f.transport.messages.first()).endsWith("\r\n\r\nNo source could be saved."));
        QCOMPARE(readTestFile(f.dest + "/all.zip"), QByteArray("the last good archive"));
        // The destination holds the old archive alone, so the run left no temporary or partial
        // file behind.
        QCOMPARE(QDir(f.dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"all.zip"});
        QCOMPARE(f.logMessages().last(), QStringLiteral("Backup finished."));
        // The run is still recorded: Ultimo is kNow and Proximo is next Monday, while the state
        // shows failure.
        const BackUpJob after = f.onDisk();
        QCOMPARE(after.BIcon, int(kStateMediaFailed));
        QCOMPARE(after.Ultimo.toText(), QStringLiteral("14/12/2026 12:00:20"));
        QCOMPARE(after.Proximo.toText(), QStringLiteral("21/12/2026 12:00:00"));
    }

    // A failed run shows the failed state until a run succeeds; the alert goes
    // out once, when the job begins to fail; a manual job gets its hand back.
    void failedRunsAlertOncePerOutage_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<int>("stateAfterSuccess");
        QTest::newRow("automatic") << false << int(kStateRan);
        QTest::newRow("manual") << true << int(kStateManual);
    }
    void failedRunsAlertOncePerOutage()
    {
        QFETCH(bool, manual);
        QFETCH(int, stateAfterSuccess);
        Fixture f;
        BackUpJob job = f.copyJob();
        job.Manual = toFlag(manual);
        // A manual job starts in kStateManual; after failures it shows failed, and a later success
        // puts it back to manual rather than ran.
        job.BIcon = manual ? kStateManual : kStateNotRunYet;
        // sources/later does not exist yet, so the first two runs save nothing.
        job.Local[0] = f.sources + "/later";
        f.saved(job);

        QList<bool> newOutage;
        for (int run = 0; run < 2; ++run) {
            const RunOutcome outcome = f.runNow();
            QVERIFY(outcome.nothingSaved);
            newOutage << outcome.newOutage;
            QCOMPARE(f.onDisk().BIcon, int(kStateMediaFailed));
            // The clock moves one hour after each run, so the third run happens at 14:00:20, the
            // Ultimo checked below.
            f.clock.advanceSeconds(3600);
        }
        // Only the first failure begins an outage, which is why there is a single mail.
        QCOMPARE(newOutage, (QList<bool>{true, false}));
        QCOMPARE(f.transport.messages.size(), 1);
        QCOMPARE(f.logMessages(LogLevel::Error).size(), 2); // the log says why every time

        // Once the folder holds a file, the next run succeeds and ends the outage.
        writeTestFile(f.sources + "/later/c.txt", "gamma");
        QVERIFY(!f.runNow().failed());
        QCOMPARE(f.onDisk().BIcon, stateAfterSuccess);
        QCOMPARE(f.onDisk().Ultimo.toText(), QStringLiteral("14/12/2026 14:00:20"));
    }

    // A source whose file system is not mounted saves nothing, as a missing
    // one: a folder that /etc/fstab mounts, and the empty mount point of a
    // removable medium.
    void unmountedSourcesSaveNothing()
    {
        Fixture f;
        const QString usb = f.temp.filePath("usb");
        QDir().mkpath(usb);
        writeTestFile(usb + "/stale.txt", "on the disk below the mount point");
        // The mount table lists only /, while the fstab text given as the second argument lists
        // usb as a mount point, so the folder counts as not mounted even though it holds a file.
        const QByteArray table = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
        const FixedMountTable mounts(table,
                                     "# the disk of backups\nLABEL=usb " + QFile::encodeName(usb) +
                                         " ext4 noauto,user 0 0\n/swapfile none swap sw 0 0\n");
        // A RunSequence of its own shares the fixture's services but sees the fixed tables.
        RunSequence runs{
            RunServices{f.files, f.log, f.feedback, f.clock, mounts, f.alerts, f.shutdown}};
        BackUpJob job = f.copyJob();
        job.Tipo = 1;
        job.Destino = f.dest + "/all.zip";
        job.Local[0] = usb;
        job.Local[1] = usb + "/*.txt";
        job.LocalTipo[1] = "ext";
        writeTestFile(f.dest + "/all.zip", "the last good archive");
        f.saved(job);
        BackUpJob read = f.onDisk();
        // RunBK is called directly here, so the log level is set by hand.
        f.log.LOGLevelAtual = 2;
        const RunOutcome outcome = runs.RunBK(read, "Docs.mvj");
        QVERIFY(outcome.nothingSaved);
        QCOMPARE(f.logMessages(LogLevel::Warning),
                 (QStringList{"Error preparing the collection of ZIP files." + usb + "=not mounted",
                              "Error preparing the collection of ZIP files." + usb +
                                  "/*.txt=not mounted"}));
        // A ZIP run that saves nothing keeps the archive of its last good run.
        QCOMPARE(readTestFile(f.dest + "/all.zip"), QByteArray("the last good archive"));

        // The same folder once its file system is there is walked.
        const FixedMountTable mounted(table + "40 22 8:17 / " + QFile::encodeName(usb) +
                                          " rw - ext4 /dev/sdb1 rw\n",
                                      "LABEL=usb " + QFile::encodeName(usb) + " ext4 noauto 0 0\n");
        // Now the mount table lists an ext4 mount at usb, so the folder counts as mounted and the
        // file already in it is archived.
        RunSequence later{
            RunServices{f.files, f.log, f.feedback, f.clock, mounted, f.alerts, f.shutdown}};
        read = f.onDisk();
        // The first run already recorded its time and next run, so the job is no longer due at
        // kNow and must be started by hand.
        read.RunNow = kTrue;
        QVERIFY(!later.RunBK(read, "Docs.mvj").failed());
        QVERIFY(f.archiveNames(f.dest + "/all.zip").contains("Root" + usb + "/stale.txt"));
    }

    void removableMediumMountPointSavesNothing()
    {
        // Needs a private mount namespace, where a tmpfs mounted on /mnt is seen by this test
        // alone.
        if (!testing::privateMounts())
            QSKIP("needs a mount of the test's own (root)");
        // /mnt as this test alone sees it: an empty folder there is the mount
        // point of a medium that the mount table does not list.
        QCOMPARE(::mount("tmpfs", "/mnt", "tmpfs", 0, "size=64k"), 0);
        // MNT_DETACH unmounts lazily, so cleanup succeeds even if something under /mnt is still
        // open.
        const auto unmount = qScopeGuard([] { ::umount2("/mnt", MNT_DETACH); });
        QVERIFY(QDir().mkpath("/mnt/USB-mirtavel"));
        Fixture f;
        BackUpJob job = f.copyJob();
        job.Local[0] = "/mnt/USB-mirtavel";
        // A second good source keeps the run from saving nothing, so only the warning is checked.
        job.Local[1] = f.sources + "/a.txt";
        job.LocalTipo[1] = "file";
        f.saved(job);
        const RunOutcome outcome = f.run("Docs.mvj");
        QVERIFY(!outcome.failed());
        QCOMPARE(
            f.logMessages(LogLevel::Warning),
            QStringList{"Ignoring an error while copying the file /mnt/USB-mirtavel=not mounted"});
    }

    // A destination inside a source is left out of its walk: no run saves the
    // backups of earlier runs, whatever their version.
    void ownBackupsAreLeftOut_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("destino"); // below the sources folder
        QTest::addColumn<int>("versions");
        QTest::addColumn<QString>("earlier"); // a backup of another version, already there
        QTest::addColumn<QString>("written"); // where this run's backup goes
        QTest::newRow("copy") << 0 << "bk" << 0 << ""
                              << "bk";
        // Versions 1 writes into a folder named with the weekday, next to an earlier backup of
        // another weekday already in the sources.
        QTest::newRow("copy by weekday") << 0 << "bk/" << 1 << "bk_SUNDAY/Root/old.txt"
                                         << "bk_MONDAY";
        QTest::newRow("zip") << 1 << "all.zip" << 0 << ""
                             << "all.zip";
        // Destino is a folder; the archive inside it is named after the run's hour, 12, next to an
        // earlier one from hour 9.
        QTest::newRow("zip named by the hour") << 1 << "zips" << 0 << "zips/BackUp9.ZIP"
                                               << "zips/BackUp12.ZIP";
    }
    void ownBackupsAreLeftOut()
    {
        QFETCH(int, tipo);
        QFETCH(QString, destino);
        QFETCH(int, versions);
        QFETCH(QString, earlier);
        QFETCH(QString, written);
        Fixture f;
        // SUNDAY and MONDAY become the names of 13 and 14 December 2026, the day before kNow and
        // kNow's own day.
        for (QString* path : {&earlier, &written}) {
            path->replace("SUNDAY", weekdayName(QDate(2026, 12, 13)));
            path->replace("MONDAY", weekdayName(kNow.date()));
        }
        if (!earlier.isEmpty())
            writeTestFile(f.sources + '/' + earlier, "an earlier backup");
        // zips must exist for the hourly archive row; in the other rows it is an empty folder
        // among the sources and saves nothing.
        QDir().mkpath(f.sources + "/zips");
        BackUpJob job = f.copyJob();
        job.Tipo = tipo;
        job.Versions = static_cast<std::uint8_t>(versions);
        job.Destino = f.sources + '/' + destino;
        f.saved(job);

        const QString ownBackup = f.sources + '/' + written;
        const QString warning =
            "The destination lies inside this source and is left out of it: " + f.sources + '=';
        // The second run must also leave out what the first one wrote, and each run warns once.
        for (int run = 0; run < 2; ++run) {
            const RunOutcome outcome = f.runNow();
            QVERIFY(!outcome.failed());
            QCOMPARE(f.logMessages(LogLevel::Warning).size(), run + 1);
            QVERIFY2(f.logMessages(LogLevel::Warning).last().startsWith(warning),
                     qPrintable(f.logMessages(LogLevel::Warning).last()));
        }
        QStringList saved;
        if (tipo == 0) {
            // The mirror of the sources inside this run's own backup, whose files are listed
            // relative to it.
            const QString mirror = ownBackup + "/Root" + f.sources;
            QVERIFY(QFile::exists(mirror + "/sub/b.txt"));
            QDirIterator it(mirror, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                saved << it.next().mid(mirror.size() + 1);
        } else {
            for (const QString& name : f.archiveNames(ownBackup)) {
                if (!name.endsWith('/')) // folders hold no backup
                    saved << name.mid(QString("Root" + f.sources).size() + 1);
            }
        }
        saved.sort();
        // Only the two real source files are saved: no earlier backup and none of this run's own
        // output.
        QCOMPARE(saved, (QStringList{"a.txt", "sub/b.txt"}));
    }

    // The medium cannot take the backup: one error line says why and names the
    // destination; nothing is written anywhere, least of all over a job file.
    void mediaFailureSaysWhy_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("destino"); // "#" stands for the program folder
        QTest::addColumn<QString>("reason");
        QTest::newRow("removable medium absent") << 0 << "/media/mirtavel-absent-medium/bk"
                                                 << "the removable medium is not mounted";
        // A network path of the form //server/share whose share is not mounted.
        QTest::newRow("network share not mounted")
            << 1 << "//srv/share/bk.zip"
            << "no share of the server \"srv\" holding it is mounted here";
        QTest::newRow("relative archive") << 1 << "bk.zip"
                                          << "not an absolute path";
        // An archive path in the program folder, named like the job file it would overwrite.
        QTest::newRow("archive named like a job file")
            << 1 << "#/Docs.mvj"
            << "it lies in the program folder #, beside the job files";
    }
    void mediaFailureSaysWhy()
    {
        QFETCH(int, tipo);
        QFETCH(QString, destino);
        QFETCH(QString, reason);
        Fixture f;
        destino.replace('#', f.home);
        reason.replace('#', f.home);
        BackUpJob job = f.copyJob();
        job.Tipo = tipo;
        job.Destino = destino;
        f.saved(job);

        const RunOutcome outcome = f.run("Docs.mvj");
        QVERIFY(outcome.mediaFailed);
        const QString line = "The destination cannot take the backup: " + destino + '=' + reason;
        // The media check fails before the run begins, so this line is the whole log.
        QCOMPARE(f.logMessages(), QStringList{line});
        QCOMPARE(outcome.failure, line);
        QCOMPARE(f.onDisk().Nome, QStringLiteral("Docs"));
        QCOMPARE(f.onDisk().BIcon, int(kStateMediaFailed));
        // A relative path must not be taken against the working folder.
        QVERIFY(!QFile::exists(QDir::current().filePath("bk.zip")));
    }

    // A destination that keeps failing is tried at every scan, but said and
    // alerted once, when the outage begins; a share that comes back is used.
    void failingDestinationAlertsOnce()
    {
        Fixture f;
        // A real SMTP server on a local port, with a certificate made for it, counts the mails
        // that actually go out through curl.
        QVERIFY(testing::makeCertificate(f.temp.path()));
        testing::SmtpTestServer server;
        QVERIFY(server.start(testing::SmtpTestServer::Mode::Plain, f.temp.path(), f.temp.path()));
        f.alertSettings.store(AlertKey::SmtpPort, QString::number(server.port()));
        f.alertSettings.store(AlertKey::Email, "owner@example.com");
        CurlMailTransport curl;
        SendMail mail{f.alertSettings, curl, f.runner, f.clock, "thishost"};
        ChangingMounts mounts;
        RunSequence runs{
            RunServices{f.files, f.log, f.feedback, f.clock, mounts, mail, f.shutdown}};
        Scheduler scheduler{f.files, f.log, f.feedback, runs, f.clock};
        BackUpJob job = f.copyJob();
        job.Destino = "//srv/share/bk";
        f.saved(job);

        // Every scan finds the job due again and fails it, yet only one mail and one error line
        // come out in all three scans.
        for (int scan = 0; scan < 3; ++scan) {
            QCOMPARE(scheduler.scan().runs.size(), std::size_t{1});
            QCOMPARE(f.onDisk().BIcon, int(kStateMediaFailed));
        }
        QCOMPARE(server.records("mail").size(), 1);
        QCOMPARE(f.logMessages(LogLevel::Error).size(), 1);

        const QString share = f.temp.filePath("share");
        QDir().mkpath(share);
        // A cifs mount of //srv/share at the share folder makes the destination usable at the
        // fourth scan, and the backup lands in share/bk.
        mounts.text += "40 22 0:50 / " + QFile::encodeName(share) + " rw - cifs //srv/share rw\n";
        const ScanReport back = scheduler.scan();
        QCOMPARE(back.runs.size(), std::size_t{1});
        QVERIFY(!back.runs.front().outcome.failed());
        QCOMPARE(f.onDisk().BIcon, int(kStateRan));
        QVERIFY(QFile::exists(share + "/bk/Root" + f.sources + "/sub/b.txt"));
        QVERIFY(f.logMessages().contains("Writing to valid media of type:cifs"));
        // A success sends no mail, so the count stays at one.
        QCOMPARE(server.records("mail").size(), 1);
    }

    // A destination that fills up during the run fails it with one error line
    // naming the cause, and an alert.
    void fullDestinationFailsTheRun_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("error"); // the start of the one error line
        QTest::newRow("copy") << 0 << "The destination failed during the backup: ";
        QTest::newRow("zip") << 1 << "Unable to finish the ZIP file. ";
    }
    void fullDestinationFailsTheRun()
    {
        QFETCH(int, tipo);
        QFETCH(QString, error);
        Fixture f;
        // A fixed seed gives random data that barely compresses: 4 files of 48 KiB, 192 KiB in
        // all, more than the 96 KiB volume takes, even zipped.
        QRandomGenerator random(7);
        for (int i = 0; i < 4; ++i) {
            QByteArray noise(48 * 1024, Qt::Uninitialized);
            // fillRange writes 32-bit words, so the count is the byte size divided by 4.
            random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
            writeTestFile(f.sources + QStringLiteral("/big%1.bin").arg(i), noise);
        }
        BackUpJob job = f.copyJob();
        job.Tipo = tipo;
        if (tipo != 0)
            job.Destino = f.dest + "/all.zip";
        f.saved(job);

        const testing::SmallVolume volume(f.dest, 96 * 1024);
        // Without tmpfs, only single files that pass the size limit fail, with EFBIG; a copy of
        // these files may then succeed, so only the archive row goes on.
        if (!volume.mounted() && tipo == 0)
            QSKIP("no tmpfs here, and a size limit only fails single files");
        const RunOutcome outcome = f.run("Docs.mvj");
        QVERIFY(outcome.failed());
        QCOMPARE(tipo == 0 ? outcome.destinationFailed : outcome.archiveFailed, true);
        const QStringList errors = f.logMessages(LogLevel::Error);
        QVERIFY2(!errors.isEmpty() && errors.first().startsWith(error),
                 qPrintable(errors.join('\n')));
        // The error names the cause: ENOSPC on the small tmpfs volume, EFBIG under the size limit.
        QVERIFY(errors.first().contains(systemError(volume.mounted() ? ENOSPC : EFBIG)));
        QCOMPARE(errors.size(), tipo == 0 ? 1 : 2); // a ZIP run adds its "ZIP process error"
        // A full destination is an error and never turns into warnings about each file.
        QCOMPARE(f.logMessages(LogLevel::Warning), QStringList());
        QCOMPARE(f.transport.messages.size(), 1);
        QCOMPARE(f.logMessages().last(), QStringLiteral("Backup finished."));
    }

    // A step that throws fails the run: the exception's text is its error
    // line, nothing more is saved, the job shows the failed state, one alert
    // goes out, and an archive run keeps the last good archive.
    void stepsThatThrow_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("at"); // the feedback call that throws, or "mounts"
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("recorded"); // the run's time and next run are recorded
        QTest::newRow("media check") << 1 << "mounts"
                                     << "Resource temporarily unavailable" << false;
        QTest::newRow("copying") << 0 << "ShowStatus:"
                                 << "Resource temporarily unavailable" << true;
        QTest::newRow("gathering the archive's files") << 1 << "ShowStatus:"
                                                       << "std::bad_alloc" << true;
        QTest::newRow("making the archive") << 1 << "TrocaIcon:5"
                                            << "Resource temporarily unavailable" << true;
        QTest::newRow("making the archive, out of memory") << 1 << "TrocaIcon:5"
                                                           << "std::bad_alloc" << true;
    }
    void stepsThatThrow()
    {
        QFETCH(int, tipo);
        QFETCH(QString, at);
        QFETCH(QString, what);
        QFETCH(bool, recorded);
        Fixture f;
        // In the "mounts" row the mount table throws; in the other rows the named feedback call
        // throws. Each object gets an empty text when it is not the one to throw.
        ThrowingFeedback feedback(at == "mounts" ? QString() : at, what);
        ThrowingMounts mounts(at == "mounts" ? what : QString());
        RunSequence runs{
            RunServices{f.files, f.log, feedback, f.clock, mounts, f.alerts, f.shutdown}};
        BackUpJob job = f.copyJob();
        job.Tipo = tipo;
        job.Destino = tipo != 0 ? f.dest + "/all.zip" : f.dest;
        // The old archive must survive any throw; a copy row has it as a plain file in the
        // destination.
        writeTestFile(f.dest + "/all.zip", "the last good archive");
        f.saved(job);

        BackUpJob read = f.onDisk();
        read.RunNow = kTrue;
        f.log.LOGLevelAtual = 2;
        const RunOutcome outcome = runs.RunBK(read, "Docs.mvj");
        // The throw must really have happened, or the case could pass for another reason.
        QVERIFY(feedback.thrown || mounts.thrown);
        QVERIFY(outcome.stepFailed && outcome.failed());
        const QString line = "An unexpected error stopped the backup: " + what;
        QCOMPARE(f.logMessages(LogLevel::Error).first(), line);
        QCOMPARE(outcome.failure, line);
        QCOMPARE(outcome.filesSaved, std::int64_t(0));
        QVERIFY(!f.logMessages().contains("The ZIP file was created successfully."));
        QCOMPARE(readTestFile(f.dest + "/all.zip"), QByteArray("the last good archive"));
        // No Root folder means no copied file reached the destination.
        QVERIFY(!QDir(f.dest + "/Root").exists());
        QCOMPARE(f.transport.messages.size(), 1);
        const BackUpJob after = f.onDisk();
        QCOMPARE(after.BIcon, int(kStateMediaFailed));
        // A throw in the media check comes before the run begins, so neither Ultimo nor "Backup
        // finished." is written; a later throw still records both.
        QCOMPARE(after.Ultimo.isUnset(), !recorded);
        QCOMPARE(f.logMessages().last() == QStringLiteral("Backup finished."), recorded);
    }

    // A run that began ends its log with one line that says what it did, in
    // the language in force, also when the log keeps errors and warnings alone.
    void eachRunEndsWithItsSummary_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<int>("logLevel");
        QTest::addColumn<QString>("destino"); // '@' the destination folder
        QTest::addColumn<QString>("local");   // '@' the sources folder
        QTest::addColumn<int>("stopAfterYields");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("summary"); // a regular expression
        // Each summary ends with the time the run took, given with one decimal.
        const QString took = QStringLiteral("; took \\d+\\.\\d s$");
        QTest::newRow("copy") << 0 << 2 << "@"
                              << "@" << -1 << int(kEnglish)
                              << "^done; saved 2 files \\(9 Bytes\\)" + took;
        QTest::newRow("copy, errors and warnings only")
            << 0 << 1 << "@"
            << "@" << -1 << int(kEnglish) << "^done; saved 2 files \\(9 Bytes\\)" + took;
        QTest::newRow("copy, Portuguese")
            << 0 << 2 << "@"
            << "@" << -1 << int(kPortuguese)
            << QStringLiteral("^concluído; salvou 2 arquivos \\(9 Bytes\\); levou \\d+\\.\\d s$");
        QTest::newRow("copy, one source missing")
            << 0 << 1 << "@"
            << "@/gone" << -1 << int(kEnglish)
            << "^failed: [^;]+; nothing was saved; left out 1 file" + took;
        QTest::newRow("archive") << 1 << 2 << "@/docs.zip"
                                 << "@" << -1 << int(kEnglish)
                                 << "^done; saved 2 files \\(\\d+ Bytes\\)" + took;
        QTest::newRow("archive not made")
            << 1 << 1 << "@/missing/docs.zip"
            << "@" << -1 << int(kEnglish)
            << "^failed: [^;]*/missing[^;]*; nothing was saved" + took;
        QTest::newRow("stopped") << 0 << 2 << "@"
                                 << "@" << 1 << int(kEnglish)
                                 << "^stopped before the end; it will run again; "
                                    "(nothing was saved|saved .* before it was stopped)" +
                                        took;
    }
    void eachRunEndsWithItsSummary()
    {
        QFETCH(int, tipo);
        QFETCH(int, logLevel);
        QFETCH(QString, destino);
        QFETCH(QString, local);
        QFETCH(int, stopAfterYields);
        QFETCH(int, language);
        QFETCH(QString, summary);
        Fixture f;
        BackUpJob job = f.copyJob();
        job.Tipo = tipo;
        job.LOGLevel = std::int16_t(logLevel);
        job.Destino = destino.replace('@', f.dest);
        job.Local[0] = local.replace('@', f.sources);
        // A missing source given as a file counts as one file left out, as the summary row
        // expects.
        if (local.endsWith("/gone"))
            job.LocalTipo[0] = "file";
        f.saved(job);
        f.feedback.stopAfterYields = stopAfterYields;
        setDefaultLang(std::int16_t(language));
        const RunOutcome outcome = f.run("Docs.mvj");
        // The mark is built while the row's language is in force, before English is set back.
        const QString mark = ResText(461).arg(QString());
        setDefaultLang(kEnglish);

        const std::vector<LogEntry> entries = parseLog(readTestFile(f.log.logPath("Docs")));
        QVERIFY(!entries.empty());
        const LogEntry& last = entries.back();
        QVERIFY2(last.message.startsWith(mark), qPrintable(last.message));
        QCOMPARE(last.level(), LogLevel::Information);
        const QString line = last.message.mid(mark.size());
        QVERIFY2(QRegularExpression(summary).match(line).hasMatch(), qPrintable(line));
        // The log line must equal what runSummaryLine builds from the outcome, so the log and the
        // outcome agree.
        QCOMPARE(line, runSummaryLine(outcome, std::int16_t(language)));
        // One summary per run, and no other information at level 1.
        int summaries = 0;
        for (const LogEntry& entry : entries) {
            summaries += entry.message.startsWith(mark) ? 1 : 0;
            // At log level 1 the summary is the only Information line kept.
            if (logLevel == 1 && !entry.message.startsWith(mark))
                QVERIFY(entry.level() != LogLevel::Information);
        }
        QCOMPARE(summaries, 1);
        // The outcome's counts are the run's own, the summary left out.
        QCOMPARE(outcome.errors, f.logMessages(LogLevel::Error).size());
    }

    // A log that keeps nothing keeps no summary either; a run stopped while it
    // waited for another to end never began and says nothing.
    void noSummaryWithoutALogOrARun()
    {
        Fixture f;
        BackUpJob job = f.copyJob();
        // LOGLevel 0 keeps no log at all, so even the log file is never made.
        job.LOGLevel = 0;
        f.saved(job);
        f.run("Docs.mvj");
        QVERIFY(!QFile::exists(f.log.logPath("Docs")));

        Fixture waiting;
        waiting.saved(waiting.copyJob());
        // Another holder takes the program folder's run lock, so the run must wait for it; with
        // stopAfterYields 0 it stops during that wait and never begins.
        RunLock other(waiting.files.folder(), RunLock::Wait::No);
        QVERIFY(other.held());
        waiting.feedback.stopAfterYields = 0;
        const RunOutcome outcome = waiting.run("Docs.mvj");
        QVERIFY(outcome.stopped);
        QVERIFY(waiting.summaries().isEmpty());
    }

    // Job files as people and other programs leave them. Over two scans each
    // job runs once; its run is recorded in the file it was read from and
    // logged under that file's name; every line the run does not own keeps its
    // bytes; no other job file changes and none is made; what killed writers
    // left goes.
    void jobFileShapes_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QStringList>("starts"); // log: starts over the two scans
        QTest::addColumn<QStringList>("after");  // the folder, its locks left out
        const QStringList docs{"Docs.LOG", "Docs.mvj"};
        QTest::newRow("plain") << "plain" << QStringList{"Docs:1"} << docs;
        QTest::newRow("copied with another Nome")
            << "copy" << QStringList{"A_copy:1", "Docs:1"}
            << QStringList{"A_copy.LOG", "A_copy.mvj", "Docs.LOG", "Docs.mvj"};
        QTest::newRow("Nome not UTF-8")
            << "latin1" << QStringList{"Cafe:1"} << QStringList{"Cafe.LOG", "Cafe.mvj"};
        QTest::newRow("no Nome") << "unnamed" << QStringList{"Orphan:1"}
                                 << QStringList{"Orphan.LOG", "Orphan.mvj"};
        QTest::newRow("LF line ends") << "lf" << QStringList{"Docs:1"} << docs;
        // The temporaries named with a dead process id go; the one naming pid 1, a process that is
        // running, stays.
        QTest::newRow("temporaries of killed writers")
            << "temporaries" << QStringList{"Docs:1"}
            << QStringList{".mvtmp-1-job-2", "Docs.LOG", "Docs.mvj"};
        QTest::newRow("changed just now") << "settling" << QStringList{"Docs:1"} << docs;
    }
    void jobFileShapes()
    {
        QFETCH(QString, shape);
        QFETCH(QStringList, starts);
        QFETCH(QStringList, after);
        Fixture f;
        // The bytes of a job file written by the program, the base from which each shape is made.
        const QByteArray docs = readTestFile(f.home + "/" + f.saved(f.copyJob()).Nome + ".mvj");
        // place() replaces Docs.mvj with a file of another name or other content.
        const auto place = [&f](const QString& name, const QByteArray& bytes) {
            QFile::remove(f.home + "/Docs.mvj");
            writeTestFile(f.home + "/" + name, bytes);
        };
        if (shape == "copy") {
            // A second file with the same Nome; each file runs and is logged under its own file
            // name.
            writeTestFile(f.home + "/A_copy.mvj", docs);
        } else if (shape == "latin1") {
            place("Cafe.mvj", QByteArray(docs).replace("Nome=Docs", "Nome=Caf\xe9"));
        } else if (shape == "unnamed") {
            place("Orphan.mvj", QByteArray(docs).replace("Nome=Docs\r\n", ""));
        } else if (shape == "lf") {
            place("Docs.mvj", QByteArray(docs).replace("\r\n", "\n"));
        } else if (shape == "temporaries") {
            const QString dead = QString::number(deadProcessId());
            for (const QString& name : {".mvtmp-" + dead + "-job-1", ".mvtmp-" + dead + "-3",
                                        QStringLiteral(".mvtmp-1-job-2")})
                writeTestFile(f.home + "/" + name, "[Geral]\r\nSenha=secret\r\n");
        } else if (shape == "settling") {
            QFile file(f.home + "/Docs.mvj");
            QVERIFY(file.open(QIODevice::ReadWrite));
            // A modification time 1.5 s before kNow makes the first scan hold the file back as
            // still changing.
            QVERIFY(file.setFileTime(kNow.addMSecs(-1500), QFileDevice::FileModificationTime));
        }
        QMap<QString, QByteArray> before;
        for (const QString& name : QDir(f.home).entryList({"*.mvj"}, QDir::Files))
            before[name] = readTestFile(f.home + "/" + name);

        const ScanReport first = f.scheduler.scan();
        QCOMPARE(first.settling, shape == "settling" ? QStringList{"Docs.mvj"} : QStringList());
        // 31 seconds later the second scan runs whatever the first held back, and a job that
        // already ran is not run again.
        f.clock.advanceSeconds(31);
        f.scheduler.scan();

        QStringList counted;
        for (const QString& log : QDir(f.home).entryList({"*.LOG"}, QDir::Files))
            counted << QStringLiteral("%1:%2").arg(
                QFileInfo(log).completeBaseName(),
                QString::number(f.logMessages(QFileInfo(log).completeBaseName())
                                    .count("Starting backup job.")));
        QCOMPARE(counted, starts);
        QStringList listed = QDir(f.home).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        // Names starting with .mirtavel- are lock files and are left out of the comparison.
        listed.removeIf([](const QString& name) { return name.startsWith(".mirtavel-"); });
        QCOMPARE(listed, after);
        for (auto file = before.cbegin(); file != before.cend(); ++file) {
            const QByteArray now = readTestFile(f.home + "/" + file.key());
            // Lines the run does not own must keep their bytes, and every job file must now hold
            // the next Monday as Proximo.
            QCOMPARE(linesNotOwned(now), linesNotOwned(file.value()));
            QVERIFY2(now.contains("Proximo=21/12/2026 12:00:00"), qPrintable(file.key()));
        }
    }

    // The run reads its job file again once it may start, and compares it with
    // what the job was planned from: a scan leaves a job that changed meanwhile
    // to its next round; a start by hand takes the job as it now is, unless
    // the file is being changed or cannot be read.
    void aRunStartsFromTheFileAsItIsNow_data()
    {
        QTest::addColumn<bool>("byHand");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("copiedTo"); // "": nothing saved, else the destination
        QTest::newRow("scan, saved meanwhile") << false << "saved"
                                               << "";
        QTest::newRow("scan, cut short meanwhile") << false << "cut"
                                                   << "";
        QTest::newRow("scan, unreadable meanwhile") << false << "unreadable"
                                                    << "";
        QTest::newRow("hand, saved a while ago") << true << "saved"
                                                 << "dest2";
        QTest::newRow("hand, cut short just now") << true << "cut"
                                                  << "";
        QTest::newRow("hand, unreadable") << true << "unreadable"
                                          << "";
        QTest::newRow("hand, unchanged") << true << "none"
                                         << "dest";
    }
    void aRunStartsFromTheFileAsItIsNow()
    {
        QFETCH(bool, byHand);
        QFETCH(QString, change);
        QFETCH(QString, copiedTo);
        Fixture f;
        QDir().mkpath(f.temp.filePath("dest2"));
        BackUpJob planned = f.saved(f.copyJob());
        planned.RunNow = toFlag(byHand);
        const QString path = f.home + "/Docs.mvj";
        QByteArray changed = readTestFile(path);
        // Three changes made after planning: a different destination, a file cut before its
        // [Locais] section, and a Versions value too big for its 8-bit field.
        if (change == "saved")
            changed.replace(f.dest.toUtf8(), f.temp.filePath("dest2").toUtf8());
        else if (change == "cut")
            changed.truncate(changed.indexOf("[Locais]"));
        else if (change == "unreadable")
            changed.replace("Versions=0", "Versions=300");
        writeTestFile(path, changed);
        if (change != "none") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // The cut file is stamped at kNow, as if still being written; the others a minute
            // back, so they count as settled.
            QVERIFY(file.setFileTime(change == "cut" ? kNow : kNow.addSecs(-60),
                                     QFileDevice::FileModificationTime));
        }

        f.log.LOGLevelAtual = planned.LOGLevel;
        const RunOutcome outcome = f.runs.RunBK(planned, "Docs.mvj");
        const bool ran = !copiedTo.isEmpty();
        // A start by hand is always due; a scan's run starts only when the file is unchanged,
        // which no scan row has.
        QCOMPARE(outcome.due, ran || byHand);
        // A start by hand that cannot use the file does not start, and its failure names the job
        // file.
        QCOMPARE(outcome.notStarted, !ran && byHand);
        if (outcome.notStarted)
            QVERIFY2(outcome.failed() && outcome.failure.contains("job file"),
                     qPrintable(outcome.failure));
        // Only the row's expected destination holds a copy; dest2 is the destination of the
        // changed file.
        for (const QString& dest : {QStringLiteral("dest"), QStringLiteral("dest2")})
            QCOMPARE(QFile::exists(f.temp.filePath(dest) + "/Root" + f.sources + "/a.txt"),
                     dest == copiedTo);
        if (ran)
            QCOMPARE(f.onDisk().Ultimo.toText(), QStringLiteral("14/12/2026 12:00:20"));
        else
            QCOMPARE(readTestFile(path), changed);
        // The log file is made only when the run starts.
        QCOMPARE(QFile::exists(f.home + "/Docs.LOG"), ran);
    }
};

QTEST_GUILESS_MAIN(TestRunSequence)
#include "tst_runsequence.moc"
