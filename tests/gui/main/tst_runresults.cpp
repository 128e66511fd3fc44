#include "GuiFixture.h"
#include "JobTexts.h"
#include "core/platform/RunLock.h"
#include "core/schedule/Scheduler.h"
#include "core/settings/SuccessNotices.h"
#include "core/text/Texts.h"
#include "gui/main/JobGrid.h"
#include "gui/main/MainWindow.h"
#include "gui/main/RunStatusBar.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <cstdio>

using namespace mirtavel;
using namespace mirtavel::gui;

namespace {

// Well within the two seconds a user may wait for the grid.
constexpr int kGridWaitMs = 2000;

QStringList names(const JobGrid& grid)
{
    QStringList texts;
    for (int i = 0; i < grid.topLevelItemCount(); ++i)
        texts << grid.topLevelItem(i)->text(0);
    return texts;
}

QString cell(const JobGrid& grid, const QString& nome, int column)
{
    for (int i = 0; i < grid.topLevelItemCount(); ++i) {
        if (grid.topLevelItem(i)->text(0) == nome)
            return grid.topLevelItem(i)->text(column);
    }
    return QStringLiteral("(no row)");
}

// A job started by hand: "Good" copies one file of 5 bytes into a folder that
// is there, "Usb" saves to a removable medium that is not mounted.
struct RunsFixture : GuiFixture
{
    RunsFixture()
    {
        chooseLanguage(kEnglish);
        const QString sources = temp.filePath(QStringLiteral("src"));
        QDir().mkpath(temp.filePath(QStringLiteral("dest")));
        writeTestFile(sources + QStringLiteral("/a.txt"), "alpha");
        JobText good{QStringLiteral("Good")};
        good.geral = "Destino=" + temp.filePath(QStringLiteral("dest")).toUtf8() + "\nDesligar=0\n";
        good.agenda = "Manual=True\n";
        good.locais = "Local0=" + sources.toUtf8() + "\nLocalTipo0=folder\n";
        writeJob(QStringLiteral("Good"), good.text());
        JobText usb{QStringLiteral("Usb")};
        usb.geral = "Destino=/media/nobody/USB/bk\nDesligar=0\n";
        usb.agenda = "Manual=True\n";
        usb.locais = good.locais;
        writeJob(QStringLiteral("Usb"), usb.text());
    }

    // Starts the job from the window and waits for its end.
    bool run(MainWindow& window, const QString& nome)
    {
        QSignalSpy finished(&runtime, &GuiRuntime::runFinished);
        if (!window.grid().selectNome(nome))
            return false;
        window.startNow();
        return finished.wait(20000);
    }
};

bool matches(const QString& text, const QString& pattern)
{
    const bool found = QRegularExpression(pattern).match(text).hasMatch();
    if (!found)
        std::fprintf(stderr, "'%s' does not match '%s'\n", qPrintable(text), qPrintable(pattern));
    return found;
}

} // namespace

class TestRunResults : public QObject
{
    Q_OBJECT

private slots:
    // Jobs made, changed, replaced and deleted by other programs show without
    // a click; the selected row stays selected.
    void gridFollowsTheJobFolder()
    {
        GuiFixture f;
        f.chooseLanguage(kEnglish);
        QVERIFY(f.writeJob(QStringLiteral("Alpha"), JobText(QStringLiteral("Alpha")).text()));
        MainWindow window(f.services);
        window.startUp();
        JobGrid& grid = window.grid();
        QCOMPARE(names(grid), QStringList{QStringLiteral("Alpha")});
        QVERIFY(grid.selectNome(QStringLiteral("Alpha")));

        QVERIFY(f.writeJob(QStringLiteral("Beta"), JobText(QStringLiteral("Beta")).text()));
        QTRY_COMPARE_WITH_TIMEOUT(names(grid), (QStringList{"Alpha", "Beta"}), kGridWaitMs);
        QCOMPARE(grid.selectedNome(), QStringLiteral("Alpha"));

        // Written over in place, as some editors save.
        JobText beta{QStringLiteral("Beta")};
        beta.agenda = "Manual=False\nHora=18:30:00\n";
        QVERIFY(f.writeJob(QStringLiteral("Beta"), beta.text()));
        QTRY_COMPARE_WITH_TIMEOUT(cell(grid, QStringLiteral("Beta"), 4), QStringLiteral("18:30"),
                                  kGridWaitMs);

        // Replaced whole, as the program and most editors save; then again, so
        // the watch follows the new file.
        for (const char* hora : {"07:15", "09:45"}) {
            beta.agenda = "Manual=False\nHora=" + QByteArray(hora) + ":00\n";
            const QString aside = f.temp.filePath(QStringLiteral("Beta.new"));
            QVERIFY(writeTestFile(aside, beta.text()));
            QCOMPARE(std::rename(qPrintable(aside), qPrintable(f.files.pathOf("Beta.mvj"))), 0);
            QTRY_COMPARE_WITH_TIMEOUT(cell(grid, QStringLiteral("Beta"), 4),
                                      QString::fromLatin1(hora), kGridWaitMs);
        }
        // The file that took its place is watched in turn.
        beta.agenda = "Manual=False\nHora=21:10:00\n";
        QVERIFY(f.writeJob(QStringLiteral("Beta"), beta.text()));
        QTRY_COMPARE_WITH_TIMEOUT(cell(grid, QStringLiteral("Beta"), 4), QStringLiteral("21:10"),
                                  kGridWaitMs);

        QVERIFY(QFile::remove(f.files.pathOf(QStringLiteral("Alpha.mvj"))));
        QTRY_COMPARE_WITH_TIMEOUT(names(grid), QStringList{QStringLiteral("Beta")}, kGridWaitMs);
    }

    // A job made while a run is in progress shows at once, and the run goes
    // on to its end unharmed.
    void aRunInProgressIsLeftAlone()
    {
        RunsFixture f;
        MainWindow window(f.services);
        window.startUp();
        QSignalSpy finished(&f.runtime, &GuiRuntime::runFinished);
        {
            // Another program's run holds the folder: ours waits, in progress.
            RunLock other(f.home, RunLock::Wait::No);
            QVERIFY(other.held());
            QVERIFY(window.grid().selectNome(QStringLiteral("Good")));
            window.startNow();
            QVERIFY(f.runtime.isBusy());
            QVERIFY(f.writeJob(QStringLiteral("Made"), JobText(QStringLiteral("Made")).text()));
            QTRY_COMPARE_WITH_TIMEOUT(names(window.grid()), (QStringList{"Good", "Made", "Usb"}),
                                      kGridWaitMs);
            QVERIFY(f.runtime.isBusy());
            QVERIFY(finished.isEmpty());
        }
        QVERIFY(finished.wait(20000));
        const JobRun run = finished.at(0).at(0).value<JobRun>();
        QVERIFY(!run.outcome.failed());
        QCOMPARE(run.outcome.filesSaved, std::int64_t(1));
        QVERIFY(!f.files.ReadBK(QStringLiteral("Good.mvj")).job->Ultimo.isUnset());
        QTRY_VERIFY_WITH_TIMEOUT(!cell(window.grid(), QStringLiteral("Good"), 2).isEmpty(),
                                 kGridWaitMs);
    }

    // After a run the status line says what it did, in one sentence, until
    // the next run; a language switch says it again in the new language.
    void statusLineAfterAGoodAndAFailedRun()
    {
        RunsFixture f;
        MainWindow window(f.services);
        window.startUp();
        RunStatusBar& status = window.statusPanels();

        QVERIFY(f.run(window, QStringLiteral("Good")));
        QTRY_VERIFY(
            matches(status.statusText(), QStringLiteral("^Good: done; saved 1 file \\(5 Bytes\\); "
                                                        "took \\d+\\.\\d s$")));

        QVERIFY(f.run(window, QStringLiteral("Usb")));
        const QString failed = QStringLiteral(
            "^Usb: failed: [^;]*/media/nobody/USB/bk[^;]*; nothing was saved; took \\d+\\.\\d s$");
        QTRY_VERIFY(matches(status.statusText(), failed));
        QVERIFY(!status.statusText().contains(QLatin1String(".;")));

        // A scan that finds nothing due leaves it.
        QSignalSpy idle(&f.runtime, &GuiRuntime::idle);
        QVERIFY(f.tickers.last(Scheduler::kScanIntervalMs)->fire());
        QVERIFY(idle.wait(20000));
        QCoreApplication::processEvents();
        QVERIFY(matches(status.statusText(), failed));

        window.switchLanguage(kPortuguese);
        QVERIFY(matches(status.statusText(),
                        QStringLiteral("^Usb: falhou: [^;]*/media/nobody/USB/bk[^;]*; "
                                       "nada foi salvo; levou \\d+\\.\\d s$")));
    }

    // A run that succeeds is notified only when the settings ask for it; a
    // failed run always is.
    void successNotificationFollowsTheSetting()
    {
        RunsFixture f;
        MainWindow window(f.services);
        window.startUp();

        QVERIFY(f.run(window, QStringLiteral("Good")));
        QCoreApplication::processEvents();
        QVERIFY(f.notifier.shown.empty());

        QVERIFY(storeSuccessNoticesWanted(f.settings, true).isEmpty());
        QVERIFY(f.run(window, QStringLiteral("Good")));
        QTRY_COMPARE(f.notifier.shown.size(), std::size_t(1));
        QCOMPARE(f.notifier.shown[0].first, QStringLiteral("Good"));
        QCOMPARE(f.notifier.shown[0].second.summary, QStringLiteral("Backup Good done"));
        QVERIFY(matches(f.notifier.shown[0].second.body,
                        QStringLiteral("^done; saved 1 file \\(5 Bytes\\); took ")));
        QVERIFY(!f.notifier.shown[0].second.failed);

        QVERIFY(f.run(window, QStringLiteral("Usb")));
        QTRY_COMPARE(f.notifier.shown.size(), std::size_t(2));
        QCOMPARE(f.notifier.shown[1].second.summary, QStringLiteral("Backup Usb failed"));
        QVERIFY(f.notifier.shown[1].second.failed);

        QVERIFY(storeSuccessNoticesWanted(f.settings, false).isEmpty());
        QVERIFY(f.run(window, QStringLiteral("Good")));
        QCoreApplication::processEvents();
        QCOMPARE(f.notifier.shown.size(), std::size_t(2));
    }
};

QTEST_MAIN(TestRunResults)
#include "tst_runresults.moc"
