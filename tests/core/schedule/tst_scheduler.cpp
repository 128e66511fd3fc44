/*
 * Tests Scheduler on job files written into the RunFixture's home folder, with the fixture's clock
 * fixed at Monday noon. The reference members share the fixture's JobFiles, log, feedback recorder
 * and scheduler, so both test slots see the same folder and every file written earlier stays in
 * it. scan reads every job file and runs the due ones in order. It reports unreadable files both
 * in its report and through the feedback status texts. startNow runs one job by name and refuses
 * unknown or path-like names.
 */
#include "RunFixture.h"
#include "TestFiles.h"
#include "core/log/LogReader.h"
#include "core/text/Texts.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace mirtavel;

class TestScheduler : public QObject
{
    Q_OBJECT

private:
    // The fixed clock is what makes the jobs below due and fixes the Proximo that a hand start
    // writes.
    RunFixture m_run{QDateTime(QDate(2026, 12, 14), QTime(12, 0))};
    JobFiles& m_files = m_run.files;
    LogMe& m_log = m_run.log;
    RecordingFeedback& m_feedback = m_run.feedback;
    Scheduler& m_scheduler = m_run.scheduler;

    QString path(const QString& name) const { return m_run.home + '/' + name; }

    // Builds job-file text for a Monday job with Hora at midnight and no Proximo, so on Monday
    // noon it is due unless Manual is True. The first two arg calls fill %1 and %2. The
    // multi-argument arg then fills the lowest placeholders left in order: %3 gets the manual
    // flag, %4 the name and %5 the source path.
    QByteArray job(const QString& name, int logLevel, bool manual) const
    {
        return QStringLiteral("[Geral]\nNome=%4\nDestino=%1\nDesligar=0\n[LOG]\nLOGLevel=%2\n"
                              "[Agenda]\nManual=%3\nHora=00:00:00\n[Dias]\nSeg=True\n"
                              "[Locais]\nLocal0=%5\nLocalTipo0=file\n")
            .arg(m_run.temp.filePath("dest"))
            .arg(logLevel)
            .arg(manual ? QStringLiteral("True") : QStringLiteral("False"), name,
                 m_run.temp.filePath("source.txt"))
            .toUtf8();
    }

private slots:
    void initTestCase()
    {
        setDefaultLang(kEnglish);
        QDir().mkpath(m_run.home);
        writeTestFile(m_run.temp.filePath("source.txt"), "saved");
    }

    void scanRunsDueJobsInOrderAndSkipsUnreadableOnes()
    {
        writeTestFile(path("b.mvj"), job("b", 1, false));
        writeTestFile(path("A.mvj"), job("A", 2, false));
        // The Hora "noon" does not parse, so a2.mvj is counted among the files seen but lands in
        // unreadable. c is manual, so the scan skips it: 4 files are seen and only A and b run.
        writeTestFile(path("a2.mvj"), "[Agenda]\nHora=noon\n");
        writeTestFile(path("c.mvj"), job("c", 2, true));
        const ScanReport report = m_scheduler.scan();
        QCOMPARE(report.filesSeen, 4);
        QCOMPARE(report.runs.size(), std::size_t(2));
        QCOMPARE(report.runs[0].nome, QStringLiteral("A"));
        QCOMPARE(report.runs[1].nome, QStringLiteral("b"));
        QVERIFY(!report.runs[0].outcome.mediaFailed && !report.runs[1].outcome.mediaFailed);
        QCOMPARE(report.unreadable.size(), 1);
        QVERIFY(report.unreadable.first().contains("a2.mvj"));
        QVERIFY(m_feedback.statusTexts.contains(report.unreadable.first()));
        // The scheduler state is first reported empty and finally as Active.
        QCOMPARE(m_feedback.calls.first(), QStringLiteral("schedulerState:"));
        QCOMPARE(m_feedback.calls.last(), QStringLiteral("schedulerState:Active"));
        QVERIFY(m_scheduler.isOn());
        // The level of each job decides what its log keeps: at 1, of a clean
        // run, its summary alone.
        const std::vector<LogEntry> b = parseLog(readTestFile(path("b.LOG")));
        QCOMPARE(b.size(), std::size_t(1));
        QVERIFY2(b.front().message.startsWith("Run summary: done; "),
                 qPrintable(b.front().message));
        // At level 2 the log of A keeps more than the summary line.
        QVERIFY(parseLog(readTestFile(path("A.LOG"))).size() > 1);
    }

    void handStartRunsAManualJob()
    {
        writeTestFile(path("hand.mvj"), job("hand", 2, true));
        const StartReport start = m_scheduler.startNow("hand");
        QCOMPARE(int(start.status), int(StartReport::Status::Ran));
        QVERIFY(start.run.outcome.due);
        QVERIFY(!start.run.outcome.mediaFailed);
        // A manual job's next run is a day after the start at the clock's time of day, so its Hora
        // of 00:00:00 does not apply.
        QCOMPARE(m_files.ReadBK("hand.mvj").job->Proximo.toText(),
                 QStringLiteral("15/12/2026 12:00:00"));
        // A name with no job file gives NoSuchJob, and a name that reaches outside the folder
        // gives BadName.
        QCOMPARE(int(m_scheduler.startNow("absent").status), int(StartReport::Status::NoSuchJob));
        QCOMPARE(int(m_scheduler.startNow("../x").status), int(StartReport::Status::BadName));
    }
};

QTEST_GUILESS_MAIN(TestScheduler)
#include "tst_scheduler.moc"
