/*
 * Tests writeBackRun, which writes a finished run's fields back into a job file on disk. The first
 * test races it against a separate helper program that keeps saving the same file. The data row
 * chooses how the helper writes: through the JobFiles editor, by truncating in place, or by
 * renaming a new file over the old one. The test checks that none of the helper's saves is lost
 * and that the run's fields still land. The second test feeds files that are empty, nameless or
 * hold a refused value, and checks that each file stays byte for byte as it was and that the error
 * names the file and the reason. Each data row works in its own folder, named after its data tag,
 * inside one temporary directory.
 */
#include "TestFiles.h"
#include "core/jobs/JobFile.h"
#include "core/schedule/RunWriteBack.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace mirtavel;

namespace {

// The job that both the helper and the run start from. Comentario carries the helper's save
// counter, so "save 0" is the state before any helper round.
BackUpJob raceJob()
{
    BackUpJob job;
    job.Nome = QStringLiteral("Race");
    job.Destino = QStringLiteral("/backup");
    job.Comentario = QStringLiteral("save 0");
    job.Local[0] = QStringLiteral("/data");
    job.LocalTipo[0] = QStringLiteral("folder");
    job.BIcon = 4;
    return job;
}

// Gives a time that many seconds after noon on a fixed day, so each round sets Ultimo to a new,
// later value that the final comparison can tell apart.
SerialDateTime moment(int seconds)
{
    return SerialDateTime::fromParts(QDate(2026, 12, 14), QTime(12, 0).addSecs(seconds));
}

} // namespace

class TestRunWriteBack : public QObject
{
    Q_OBJECT

private:
    // In memory where there is a place for it: the rounds then cost no disk syncs.
    QTemporaryDir m_dir{QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                            ? QStringLiteral("/dev/shm/mirtavel-writeback-XXXXXX")
                            : QDir::tempPath() + QStringLiteral("/mirtavel-writeback-XXXXXX")};
    // One folder per data row keeps the rows from sharing a Race.mvj.
    QString home() const { return m_dir.filePath(QString::fromLatin1(QTest::currentDataTag())); }

private slots:
    void aSaveMadeDuringTheWriteBackIsNeverUndone_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::newRow("our editor") << "ours";
        QTest::newRow("program rewriting in place") << "truncate";
        QTest::newRow("program renaming over") << "replace";
    }
    void aSaveMadeDuringTheWriteBackIsNeverUndone()
    {
        QFETCH(QString, writer);
        // The helper gets this count as an argument, and its last save must leave Comentario as
        // "save 300".
        constexpr int kRounds = 300;
        QVERIFY(QDir().mkpath(home()));
        const JobFiles files(home());
        // A false result from SaveBK means the seed file was written.
        QVERIFY(!files.SaveBK(QStringLiteral("Race"), raceJob()));

        QProcess helper;
        helper.start(QStringLiteral(JOB_WRITER_HELPER),
                     {writer, files.pathOf(QStringLiteral("Race.mvj")), QString::number(kRounds)});
        QVERIFY(helper.waitForStarted());
        BackUpJob run = raceJob();
        // BIcon 1 differs from the seed's 4, so the final check shows that the run's value was
        // written and not the helper's.
        run.BIcon = 1;
        int round = 0;
        // waitForFinished(0) only polls, so this loop writes back as often as it can for as long
        // as the helper runs, with a new Ultimo each round.
        while (!helper.waitForFinished(0)) {
            run.Ultimo = moment(++round);
            const WriteBackResult result =
                writeBackRun(files, QStringLiteral("Race.mvj"), run, true);
            QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        }
        // The helper reports on its output how many of its saves it found lost or broken, and both
        // counts must be zero.
        QCOMPARE(helper.readAllStandardOutput(), QByteArray("lost 0 broken 0\n"));
        // One more write after the helper has exited makes the run the file's last writer, so the
        // run's fields can be compared while Comentario must still hold the helper's final save.
        run.Ultimo = moment(++round);
        QVERIFY(writeBackRun(files, QStringLiteral("Race.mvj"), run, true).written);

        const BackUpJob after = files.ReadBK(QStringLiteral("Race.mvj")).job.value();
        QCOMPARE(after.Comentario, QStringLiteral("save %1").arg(kRounds));
        QCOMPARE(after.Ultimo, run.Ultimo);
        QCOMPARE(after.BIcon, 1);
        QCOMPARE(after.Local[0], QStringLiteral("/data"));
        QCOMPARE(after.Destino, QStringLiteral("/backup"));
    }

    void aFileThatIsNotWholeIsLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason"); // empty: written
        QTest::newRow("empty") << QByteArray() << "the file is empty";
        QTest::newRow("blank lines") << QByteArray("\r\n\r\n") << "the file is empty";
        QTest::newRow("name lost")
            << QByteArray("[Agenda]\r\nManual=True\r\n") << "the file holds no job name";
        QTest::newRow("bad value")
            << QByteArray("[Geral]\r\nNome=Race\r\n[Agenda]\r\nVersions=300\r\n")
            << "key Versions: the value has no accepted form \"300\"";
        // A last line without a line break is still accepted: the write-back keeps the content and
        // ends that line with CRLF, as the check further down expects.
        QTest::newRow("no last line break, written by hand")
            << QByteArray("[Geral]\r\nNome=Race\r\nComentario=C:\\new") << "";
    }
    void aFileThatIsNotWholeIsLeftAlone()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        const QString file = home() + QStringLiteral("/Race.mvj");
        writeTestFile(file, content);
        BackUpJob run = raceJob();
        run.Ultimo = moment(1);
        const WriteBackResult result =
            writeBackRun(JobFiles(home()), QStringLiteral("Race.mvj"), run, true);
        if (reason.isEmpty()) {
            QVERIFY(result.written && result.error.isEmpty());
            QVERIFY(
                readTestFile(file).startsWith("[Geral]\r\nNome=Race\r\nComentario=C:\\new\r\n"));
            return;
        }
        QVERIFY(!result.written);
        QVERIFY2(result.error.startsWith(file + QStringLiteral(": ")), qPrintable(result.error));
        QVERIFY2(result.error.endsWith(reason), qPrintable(result.error));
        // A refused file must keep its original bytes, including the empty ones.
        QCOMPARE(readTestFile(file), content);
    }
};

QTEST_GUILESS_MAIN(TestRunWriteBack)
#include "tst_runwriteback.moc"
