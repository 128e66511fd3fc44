#include "RunFixture.h"
#include "TestFiles.h"
#include "log/LogReader.h"
#include "text/Texts.h"

#include <QDir>
#include <QProcess>
#include <QTest>

using namespace mirtavel;

namespace {

// Monday 14/12/2026, 12:00:20.
const QDateTime kNow(QDate(2026, 12, 14), QTime(12, 0, 20));

// The text of an alert e-mail's base64 body.
QString mailBody(const QByteArray& message)
{
    const qsizetype start = message.indexOf("\r\n\r\n");
    return QString::fromUtf8(QByteArray::fromBase64(message.mid(start + 4)));
}

// Sources, a destination, and the run's world.
struct Fixture : RunFixture
{
    QString sources = temp.filePath("src");
    QString dest = temp.filePath("dest");

    Fixture() : RunFixture(kNow)
    {
        QDir().mkpath(home);
        QDir().mkpath(dest);
        writeTestFile(sources + "/a.txt", "alpha");
        writeTestFile(sources + "/sub/b.txt", "beta");
        alertSettings.store(AlertKey::Message, "1");
        alertSettings.store(AlertKey::SmtpServer, "127.0.0.1");
        alertSettings.store(AlertKey::SmtpSender, "mirtavel@example.com");
    }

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
        if (files.SaveBK(job.Nome, job))
            qFatal("cannot write the job file");
        return files.ReadBK(job.Nome + ".mvj").job.value();
    }

    // Runs the job as the scan would, from its file.
    RunOutcome run(const QString& fileName)
    {
        BackUpJob job = files.ReadBK(fileName).job.value();
        log.LOGLevelAtual = job.LOGLevel;
        return runs.RunBK(job, fileName);
    }

    BackUpJob onDisk(const QString& name = "Docs") const
    {
        return files.ReadBK(name + ".mvj").job.value();
    }

    QStringList logMessages(const QString& name = "Docs") const
    {
        QStringList messages;
        for (const LogEntry& entry : parseLog(readTestFile(log.logPath(name))))
            messages << entry.message;
        return messages;
    }
};

} // namespace

class TestRunSequence : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { setDefaultLang(kEnglish); }

    void jobNotDueIsLeftAsItsFileHoldsIt()
    {
        Fixture f;
        BackUpJob job = f.copyJob();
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
        job.Destino = "/media/mirtavel-absent-medium/bk";
        job.Proximo = SerialDateTime::fromParts(QDate(2026, 12, 14), QTime(12, 0));
        f.saved(job);
        const RunOutcome outcome = f.run("Docs.mvj");
        QVERIFY(outcome.mediaFailed);
        const BackUpJob after = f.onDisk();
        QCOMPARE(after.BIcon, int(kStateMediaFailed));
        QCOMPARE(after.Proximo, job.Proximo);
        QVERIFY(after.Ultimo.isUnset());
        QCOMPARE(after.Destino, job.Destino);
        QCOMPARE(f.transport.messages.size(), 1);
        QVERIFY(
            mailBody(f.transport.messages.first()).endsWith("\r\n\r\nThis media type is invalid."));
        QVERIFY(!f.logMessages().contains("Starting backup job."));
        QCOMPARE(f.feedback.calls, (QStringList{"Trabalhando:-1", "Trabalhando:0"}));
    }

    void copyRunRecordsItsResult()
    {
        Fixture f;
        f.saved(f.copyJob());
        const RunOutcome outcome = f.run("Docs.mvj");
        QVERIFY(outcome.due && !outcome.mediaFailed && outcome.warnings == 0);
        const QString mirror = f.dest + "/Root" + f.sources;
        QCOMPARE(readTestFile(mirror + "/a.txt"), QByteArray("alpha"));
        QCOMPARE(readTestFile(mirror + "/sub/b.txt"), QByteArray("beta"));
        QCOMPARE(f.logMessages(), (QStringList{"Writing in valid media type :ext4",
                                               "Starting backup job.", "End backup"}));
        const BackUpJob after = f.onDisk();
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
        job.ScheduleType = kTrue;
        job.ScheduleInterval = 0;
        f.saved(job);
        f.run("Docs.mvj");
        QCOMPARE(f.onDisk().Proximo.toText(), QStringLiteral("14/12/2026 14:00:20"));
        QCOMPARE(f.onDisk().Hora.toText(), QStringLiteral("14:00:20"));
    }

    void editorSaveDuringTheRunSurvives()
    {
        Fixture f;
        f.saved(f.copyJob());
        f.feedback.onYield = [&f](int count) {
            if (count != 1)
                return;
            BackUpJob edited = f.onDisk();
            edited.Comentario = "changed while running";
            edited.Hora = SerialDateTime::fromTimeOfDay(QTime(18, 30));
            edited.Local[1] = f.sources + "/sub";
            edited.LocalTipo[1] = "folder";
            edited.BIcon = kStateNotRunYet;
            f.files.SaveBK(edited.Nome, edited);
        };
        f.run("Docs.mvj");
        const BackUpJob after = f.onDisk();
        QCOMPARE(after.Comentario, QStringLiteral("changed while running"));
        QCOMPARE(after.Hora.toText(), QStringLiteral("18:30:00"));
        QCOMPARE(after.LocalTipo[1], QStringLiteral("folder"));
        QCOMPARE(after.Ultimo.toText(), QStringLiteral("14/12/2026 12:00:20"));
        QCOMPARE(after.Proximo.toText(), QStringLiteral("21/12/2026 12:00:00"));
        QCOMPARE(after.BIcon, int(kStateRan));
    }

    void jobDeletedDuringItsRunStaysDeleted()
    {
        Fixture f;
        f.saved(f.copyJob());
        f.feedback.onYield = [&f](int count) {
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
            Fixture counting;
            counting.saved(job);
            counting.feedback.onYield = [&](int count) { engineYields = count; };
            counting.run("Docs.mvj");
        }
        // Every yield of the engines passes; the one before the shutdown step asks to stop.
        f.feedback.onYield = nullptr;
        f.feedback.stopAfterYields = engineYields;
        f.run("Docs.mvj");
        QCOMPARE(f.onDisk().BIcon, int(kStateRanWithShutdown));
        QVERIFY(f.prompt.countersAtStart.isEmpty());
        QVERIFY(f.shutdownService.powerOffs.isEmpty());
    }

    void stoppedRunRecordsNothing()
    {
        Fixture f;
        const BackUpJob job = f.saved(f.copyJob());
        f.feedback.stopAfterYields = 1;
        const RunOutcome outcome = f.run("Docs.mvj");
        QVERIFY(outcome.stopped);
        QCOMPARE(f.onDisk(), job);
        QVERIFY(!f.logMessages().contains("End backup"));
        QCOMPARE(f.feedback.calls.last(), QStringLiteral("Trabalhando:0"));
    }

    void archiveRun()
    {
        Fixture f;
        BackUpJob job = f.copyJob();
        job.Tipo = 1;
        job.Destino = f.dest + "/docs.zip";
        job.Local[1] = f.sources + "/a.txt";
        job.LocalTipo[1] = "file";
        f.saved(job);
        const RunOutcome outcome = f.run("Docs.mvj");
        QVERIFY(!outcome.archiveFailed);
        QCOMPARE(
            f.logMessages(),
            (QStringList{"Writing in valid media type :ext4", "Starting backup job.",
                         "ZIP file created.", "ZIP file has been created success.", "End backup"}));
        QProcess unzip;
        unzip.start("unzip", {"-Z1", f.dest + "/docs.zip"});
        QVERIFY(unzip.waitForFinished());
        const QString root = "Root" + f.sources;
        QCOMPARE(QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
                 (QStringList{root + "/a.txt", root + "/sub/b.txt"})); // a.txt twice, stored once
        QCOMPARE(f.onDisk().Destino, job.Destino);
    }

    void archiveFailureIsLoggedAndAlerted()
    {
        Fixture f;
        BackUpJob job = f.copyJob();
        job.Tipo = 1;
        job.Destino = f.dest + "/missing-folder/docs.zip";
        f.saved(job);
        const RunOutcome outcome = f.run("Docs.mvj");
        QVERIFY(outcome.archiveFailed);
        QVERIFY(f.logMessages().contains("ZIP process error"));
        QCOMPARE(f.logMessages().last(), QStringLiteral("End backup"));
        QCOMPARE(f.transport.messages.size(), 1);
        QVERIFY(mailBody(f.transport.messages.first()).endsWith("\r\n\r\nZIP process error"));
        QCOMPARE(f.onDisk().Proximo.toText(), QStringLiteral("21/12/2026 12:00:00"));
    }

    void shutdownComesAfterTheWholeRun_data()
    {
        QTest::addColumn<int>("cancelAfter");
        QTest::addColumn<int>("powerOffs");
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
        f.prompt.onShow = [&] {
            recordedFirst = f.onDisk().BIcon == kStateRanWithShutdown &&
                            f.logMessages().last() == QStringLiteral("End backup");
        };
        f.run("Docs.mvj");
        QVERIFY(recordedFirst);
        QCOMPARE(f.shutdownService.powerOffs.size(), powerOffs);
        QCOMPARE(f.logMessages().last(), powerOffs ? QStringLiteral("Shuting down this machine.")
                                                   : QStringLiteral("End backup"));
    }

    void aRunChangesOnlyItsOwnLines()
    {
        Fixture f;
        const QByteArray head = "; kept as written\r\n[geral]\r\nNome=Docs\r\n"
                                "Comentario=C:\\new\\temp\\\r\nDestino=" +
                                f.dest.toUtf8() + "\r\nDesligar=0\r\nExtra = not ours\r\n";
        const QByteArray before = head +
                                  "[LOG]\r\nBIcon=4\r\nLOGLevel=2\r\n[Agenda]\r\n"
                                  "Hora=12:00\r\nProximo=00:00:00\r\n[Dias]\r\nSeg=-1\r\n"
                                  "[Locais]\r\nLocal0=" +
                                  f.sources.toUtf8() + "\r\nLocalTipo0=folder\r\nLocalEX0=\r\n";
        writeTestFile(f.home + "/Docs.mvj", before);
        QVERIFY(f.run("Docs.mvj").due);
        QByteArray expected = before;
        expected.replace("BIcon=4", "BIcon=2")
            .replace("Proximo=00:00:00", "Proximo=21/12/2026 12:00:00")
            .replace("[Dias]", "Ultimo=14/12/2026 12:00:20\r\n[Dias]");
        QCOMPARE(readTestFile(f.home + "/Docs.mvj"), expected);
        QCOMPARE(f.onDisk().Comentario, QStringLiteral("C:\\new\\temp\\"));
    }

    void jobWithoutNameIsWrittenBackToItsOwnFile()
    {
        Fixture f;
        BackUpJob job = f.copyJob();
        f.saved(job);
        QFile::rename(f.home + "/Docs.mvj", f.home + "/Orphan.mvj");
        QByteArray text = readTestFile(f.home + "/Orphan.mvj").replace("Nome=Docs\r\n", "");
        writeTestFile(f.home + "/Orphan.mvj", text);
        f.run("Orphan.mvj");
        QCOMPARE(f.onDisk("Orphan").Proximo.toText(), QStringLiteral("21/12/2026 12:00:00"));
        QCOMPARE(QDir(f.home).entryList({"*.mvj"}, QDir::Files | QDir::Hidden),
                 QStringList{"Orphan.mvj"});
    }
};

QTEST_GUILESS_MAIN(TestRunSequence)
#include "tst_runsequence.moc"
