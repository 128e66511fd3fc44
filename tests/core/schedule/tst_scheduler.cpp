#include "AlertDoubles.h"
#include "RecordingFeedback.h"
#include "alerts/AlertSettings.h"
#include "alerts/SendMail.h"
#include "alerts/ShutdownAfterBackup.h"
#include "jobs/JobFile.h"
#include "log/LogMe.h"
#include "platform/MountTable.h"
#include "platform/SettingsStore.h"
#include "schedule/Scheduler.h"
#include "text/Texts.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace mirtavel;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

class TestScheduler : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_temp;
    FixedClock m_clock{QDateTime(QDate(2026, 12, 14), QTime(12, 0))};
    JobFiles m_files{m_temp.path()};
    LogMe m_log{m_temp.path(), m_clock};
    RecordingFeedback m_feedback;
    FixedMountTable m_mounts{"22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"};
    SettingsStore m_store{m_temp.filePath("config")};
    AlertSettings m_settings{m_store, QStringLiteral("Automatic BackUp")};
    RecordingTransport m_transport;
    RecordingRunner m_runner;
    SendMail m_alerts{m_settings, m_transport, m_runner, m_clock, QStringLiteral("here")};
    ShutdownDouble m_service;
    PromptDouble m_prompt;
    ShutdownAfterBackup m_shutdown{m_service, m_prompt, m_log, QStringLiteral("mirtavel")};
    RunSequence m_runs{
        RunServices{m_files, m_log, m_feedback, m_clock, m_mounts, m_alerts, m_shutdown}};
    Scheduler m_scheduler{m_files, m_log, m_feedback, m_runs};

    QByteArray job(const QString& name, int logLevel, bool manual) const
    {
        return QStringLiteral("[Geral]\nNome=%4\nDestino=%1\nDesligar=0\n[LOG]\nLOGLevel=%2\n"
                              "[Agenda]\nManual=%3\nHora=00:00:00\n[Dias]\nSeg=True\n")
            .arg(m_temp.filePath("dest"))
            .arg(logLevel)
            .arg(manual ? QStringLiteral("True") : QStringLiteral("False"), name)
            .toUtf8();
    }

private slots:
    void initTestCase() { setDefaultLang(kEnglish); }

    void scanRunsDueJobsInOrderAndSkipsUnreadableOnes()
    {
        writeFile(m_temp.filePath("b.mvj"), job("b", 1, false));
        writeFile(m_temp.filePath("A.mvj"), job("A", 2, false));
        writeFile(m_temp.filePath("a2.mvj"), "[Agenda]\nHora=noon\n");
        writeFile(m_temp.filePath("c.mvj"), job("c", 2, true));
        const ScanReport report = m_scheduler.scan();
        QCOMPARE(report.filesSeen, 4);
        QCOMPARE(report.runs.size(), std::size_t(2));
        QCOMPARE(report.runs[0].nome, QStringLiteral("A"));
        QCOMPARE(report.runs[1].nome, QStringLiteral("b"));
        QVERIFY(!report.runs[0].outcome.mediaFailed && !report.runs[1].outcome.mediaFailed);
        QCOMPARE(report.unreadable.size(), 1);
        QVERIFY(report.unreadable.first().contains("a2.mvj"));
        QVERIFY(m_feedback.statusTexts.contains(report.unreadable.first()));
        QCOMPARE(m_feedback.calls.first(), QStringLiteral("schedulerState:"));
        QCOMPARE(m_feedback.calls.last(), QStringLiteral("schedulerState:Actived"));
        QVERIFY(m_scheduler.isOn());
        // The level of each job decides what its log keeps.
        QVERIFY(!QFile::exists(m_temp.filePath("b.LOG")));
        QVERIFY(QFile::exists(m_temp.filePath("A.LOG")));
    }

    void handStartRunsAManualJob()
    {
        writeFile(m_temp.filePath("hand.mvj"), job("hand", 2, true));
        const StartReport start = m_scheduler.startNow("hand");
        QCOMPARE(int(start.status), int(StartReport::Status::Ran));
        QVERIFY(start.run.outcome.due);
        QVERIFY(!start.run.outcome.mediaFailed);
        QCOMPARE(m_files.ReadBK("hand.mvj").job->Proximo.toText(),
                 QStringLiteral("15/12/2026 12:00:00"));
        QCOMPARE(int(m_scheduler.startNow("absent").status), int(StartReport::Status::NoSuchJob));
        QCOMPARE(int(m_scheduler.startNow("../x").status), int(StartReport::Status::BadName));
    }
};

QTEST_GUILESS_MAIN(TestScheduler)
#include "tst_scheduler.moc"
