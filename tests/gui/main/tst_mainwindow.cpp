/*
 * End-to-end tests of MainWindow on a GuiFixture: job files are written into the fixture's home,
 * startUp runs, and then the grid, menus, tray, status panels, settings and files are checked.
 * Scripted dialogs answer message boxes. Modal windows are handled by zero-delay timers, set
 * before the command that opens them, which fire inside the modal loop. Init leaves the language
 * unchosen, so each test either calls chooseLanguage or meets the language dialog at start-up.
 */
#include "GuiFixture.h"
#include "JobTexts.h"
#include "core/log/LogMe.h"
#include "core/platform/RunLock.h"
#include "core/text/Texts.h"
#include "gui/about/HelpWindow.h"
#include "gui/editor/EditorPages.h"
#include "gui/editor/FrmBackUp.h"
#include "gui/log/FrmLOGView.h"
#include "gui/main/GridColumns.h"
#include "gui/main/JobGrid.h"
#include "gui/main/MainActions.h"
#include "gui/main/MainWindow.h"
#include "gui/main/RunStatusBar.h"
#include "gui/main/TrayIcon.h"
#include "gui/settings/LanguageDialog.h"
#include "gui/widgets/Icons.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <functional>

using namespace mirtavel;
using namespace mirtavel::gui;

namespace {

// Texts of one column, top row to bottom.
QStringList columnTexts(const JobGrid& grid, int column)
{
    QStringList texts;
    for (int i = 0; i < grid.topLevelItemCount(); ++i)
        texts << grid.topLevelItem(i)->text(column);
    return texts;
}

QStringList headings(const JobGrid& grid)
{
    QStringList texts;
    for (int c = 0; c < grid.columnCount(); ++c)
        texts << grid.headerItem()->text(c);
    return texts;
}

// Does `step` with the job editor once the next command has it up, modal; `step`
// closes it. Counts the editors it met.
class EditorStep
{
public:
    // With a delay of 0 the timer fires once an event loop runs, which is inside the editor's
    // modal loop when the command opens it. If no modal FrmBackUp is up at that moment, nothing
    // happens and met stays 0.
    explicit EditorStep(std::function<void(FrmBackUp&)> step)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this, step = std::move(step)] {
            auto* editor = qobject_cast<FrmBackUp*>(QApplication::activeModalWidget());
            if (!editor)
                return;
            ++met;
            step(*editor);
            // A step that saved and closed the editor is not closed again; otherwise the editor is
            // rejected so the command returns.
            if (editor->isVisible())
                editor->reject();
        });
        m_timer.start(0);
    }
    int met = 0;

private:
    // The lambda captures this, so the EditorStep must stay in place and outlive the command it
    // waits for.
    QTimer m_timer;
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Language left unchosen, so startUp asks for it unless a test has called chooseLanguage.
    void init() { setDefaultLang(kLanguageNotChosen); }

    // The window starts hidden only with at least one job and a tray, and the tray icon appears
    // only in that case.
    void startsHiddenOnlyWithJobsAndATray_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("iconPresent");
        QTest::newRow("no job, tray") << 0 << true << true << false;
        QTest::newRow("a job, tray") << 1 << true << false << true;
        QTest::newRow("a job, no tray: never hidden") << 1 << false << true << false;
        QTest::newRow("no job, no tray") << 0 << false << true << false;
    }
    void startsHiddenOnlyWithJobsAndATray()
    {
        QFETCH(int, jobs);
        QFETCH(bool, tray);
        QFETCH(bool, visible);
        QFETCH(bool, iconPresent);
        GuiFixture f(tray);
        f.chooseLanguage(kEnglish);
        for (int i = 0; i < jobs; ++i)
            QVERIFY(f.writeJob(QStringLiteral("Job%1").arg(i),
                               JobText{QStringLiteral("Job%1").arg(i)}.text()));
        MainWindow window(f.services);
        window.startUp();

        QCOMPARE(window.isVisible(), visible);
        QCOMPARE(window.tray().isPresent(), iconPresent);
        if (iconPresent)
            QCOMPARE(window.tray().toolTip(), QStringLiteral("Automatic BackUp"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Mirtavel - Automatic BackUp."));
        QCOMPARE(window.statusPanels().statusText(), QStringLiteral("Welcome to Mirtavel 4.0"));
        QCOMPARE(window.statusPanels().schedulerText(), QStringLiteral("Active"));
        QVERIFY(f.tickers.last(31000)->isRunning());
        QVERIFY(f.autoStart.isWritten());
        QVERIFY(f.dialogs.unexpected.isEmpty());
    }

    void firstStartAsksTheLanguage()
    {
        GuiFixture f;
        MainWindow window(f.services);
        // Picks Portuguese in the language dialog that startUp shows modally. The choice then
        // shows in the default language, the stored setting, the checked menu item and the menu
        // titles.
        QTimer::singleShot(0, this, [] {
            auto* dialog = qobject_cast<LanguageDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->portugueseButton()->click();
            dialog->okButton()->click();
        });
        window.startUp();
        QCOMPARE(defaultLang(), kPortuguese);
        QCOMPARE(storedLanguage(f.settings), std::optional<std::int16_t>(kPortuguese));
        QVERIFY(window.actions().portuguese->isChecked());
        QCOMPARE(window.actions().fileMenu->title(), QStringLiteral("&Arquivo"));
    }

    void comesUpWithoutAWritableSettingsStore()
    {
        GuiFixture f;
        // A file sits where the settings folder belongs. Start-up still lists the job, and closing
        // still emits programEnds once.
        QVERIFY(writeTestFile(f.config, "a file where the settings folder should be"));
        QVERIFY(f.writeJob(QStringLiteral("Docs"), JobText{QStringLiteral("Docs")}.text()));
        MainWindow window(f.services);
        QTimer::singleShot(0, this, [] {
            auto* dialog = qobject_cast<LanguageDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->okButton()->click();
        });
        window.startUp();
        QCOMPARE(window.grid().topLevelItemCount(), 1);
        QCOMPARE(window.windowTitle(), QStringLiteral("Mirtavel - Automatic BackUp."));
        QSignalSpy ended(&window, &MainWindow::programEnds);
        window.close();
        QCOMPARE(ended.count(), 1);
    }

    void exitDuringARunWaitsForItToStop()
    {
        GuiFixture f;
        f.chooseLanguage(kEnglish);
        JobText docs{QStringLiteral("Docs")};
        docs.agenda = "Manual=True\n";
        docs.geral = "Destino=" + f.temp.filePath(QStringLiteral("dest")).toUtf8() + "\n";
        QVERIFY(f.writeJob(QStringLiteral("Docs"), docs.text()));
        MainWindow window(f.services);
        window.startUp();
        QSignalSpy ended(&window, &MainWindow::programEnds);
        QSignalSpy finished(&f.runtime, &GuiRuntime::runFinished);
        {
            // Another program's run holds the folder: ours is in progress, waiting.
            RunLock other(f.home, RunLock::Wait::No);
            QVERIFY(window.grid().selectNome(QStringLiteral("Docs")));
            window.startNow();
            QVERIFY(f.runtime.isBusy());
            f.dialogs.answers.push_back(QMessageBox::Yes);
            window.exitWithQuestion();
            QVERIFY(ended.isEmpty());
            QVERIFY(ended.wait(20000));
        }
        // The run ends as stopped, the job records no last run, and no notification is shown.
        QVERIFY(finished.at(0).at(0).value<JobRun>().outcome.stopped);
        QVERIFY(f.files.ReadBK(QStringLiteral("Docs.mvj")).job->Ultimo.isUnset());
        QVERIFY(f.notifier.shown.empty());
    }

    void autoStartFollowsTheStoredChoice()
    {
        GuiFixture f;
        f.chooseLanguage(kEnglish);
        // An empty result from setWanted(false, …) means the choice was stored; start-up then
        // writes no auto-start entry.
        QVERIFY(f.autoStart.setWanted(false, f.services.autoStartCommand.arguments).isEmpty());
        MainWindow window(f.services);
        window.startUp();
        QVERIFY(!f.autoStart.isWritten());
    }

    void buildWritesNoAutoStartEntry()
    {
        GuiFixture f;
        f.chooseLanguage(kEnglish);
        // When the command comes from the build folder, no auto-start entry is written.
        f.services.autoStartCommand.fromBuildFolder = true;
        MainWindow window(f.services);
        window.startUp();
        QVERIFY(!f.autoStart.isWritten());
    }

    void gridRowsFromJobFiles()
    {
        GuiFixture f;
        f.chooseLanguage(kEnglish);
        JobText docs{QStringLiteral("Docs")};
        docs.agenda = "Manual=False\nHora=07:30:00\nProximo=05/03/2024 07:30:00\n"
                      "Ultimo=04/03/2024 07:30:00\n";
        docs.dias = "Dom=True\nSeg=True\nSab=True\n";
        QVERIFY(f.writeJob(QStringLiteral("Docs"), docs.text()));
        JobText hand{QStringLiteral("Hand")};
        hand.agenda = "Manual=True\n";
        hand.log = "BIcon=9\n";
        QVERIFY(f.writeJob(QStringLiteral("Hand"), hand.text()));
        JobText broken{QStringLiteral("Broken")};
        broken.log = "BIcon=many\n";
        QVERIFY(f.writeJob(QStringLiteral("Broken"), broken.text()));
        // A job file with an empty name gets no row: five files give four rows.
        QVERIFY(f.writeJob(QString(), JobText{QString()}.text())); // ".mvj"
        // Listed under its Nome with its file's name beside it: the job is the file's.
        QVERIFY(f.writeJob(QStringLiteral("file-name"), JobText{QStringLiteral("Other")}.text()));

        MainWindow window(f.services);
        window.startUp();
        const JobGrid& grid = window.grid();
        // The columns are name, active, last, next, time, then seven day columns starting with
        // Sunday.
        QCOMPARE(grid.columnCount(), 12);
        QCOMPARE(headings(grid), QStringList({"Name", "Active", "Last", "Next", "Time", "S", "M",
                                              "T", "W", "T", "F", "S"}));
        // The expected order follows the file names Broken, Docs, file-name, Hand, compared
        // without case, not the Nome shown.
        QCOMPARE(columnTexts(grid, 0),
                 QStringList({"Broken", "Docs", "Other [file-name.mvj]", "Hand"}));
        QCOMPARE(grid.topLevelItem(2)->toolTip(0),
                 QStringLiteral("The name \"Other\" is not that of the file file-name.mvj: this "
                                "job is the file's, and its runs are recorded there."));
        // selectNome matches the file's name, not the Nome inside it.
        QVERIFY(!window.grid().selectNome(QStringLiteral("Other")));
        QVERIFY(window.grid().selectNome(QStringLiteral("file-name")));

        const QTreeWidgetItem* row = grid.topLevelItem(1);
        QStringList cells;
        for (int c = 0; c < 12; ++c)
            cells << row->text(c);
        // Manual=False shows "Aut."; Dom, Seg and Sab set to True put "V" under the first two day
        // columns and the last.
        QCOMPARE(cells, QStringList({"Docs", "Aut.", "04/03/2024 07:30:00", "05/03/2024 07:30:00",
                                     "07:30", "V", "V", "", "", "", "", "V"}));
        QVERIFY(!row->icon(0).isNull());
        QCOMPARE(grid.topLevelItem(3)->text(1), QStringLiteral("Man."));
        QVERIFY(grid.topLevelItem(3)->icon(0).isNull()); // BIcon 9: listed, no picture

        // The unreadable file: state 0 and a tooltip naming the key and the value.
        const QTreeWidgetItem* brokenRow = grid.topLevelItem(0);
        QVERIFY(!brokenRow->icon(0).isNull());
        QVERIFY(brokenRow->toolTip(0).contains(QStringLiteral("BIcon")));
        QVERIFY(brokenRow->toolTip(0).contains(QStringLiteral("many")));
    }

    void sortingByColumnText()
    {
        GuiFixture f;
        f.chooseLanguage(kEnglish);
        const QList<std::pair<QString, QByteArray>> jobs{{"b", "Proximo=10/01/2025 12:00:00\n"},
                                                         {"A", "Proximo=09/02/2024 12:00:00\n"},
                                                         {"c", "Proximo=01/12/2024 12:00:00\n"}};
        for (const auto& [nome, next] : jobs) {
            JobText job{nome};
            job.agenda += next;
            QVERIFY(f.writeJob(nome, job.text()));
        }
        MainWindow window(f.services);
        window.startUp();
        JobGrid& grid = window.grid();
        // -1: no sort until a heading is clicked.
        QCOMPARE(grid.sortColumn(), -1);

        // Emitted directly, as a click on the heading would.
        grid.header()->sectionClicked(0);
        QCOMPARE(columnTexts(grid, 0), QStringList({"A", "b", "c"}));
        grid.header()->sectionClicked(0);
        QCOMPARE(columnTexts(grid, 0), QStringList({"c", "b", "A"}));
        // Next sorts as text, day first.
        grid.header()->sectionClicked(3);
        QCOMPARE(columnTexts(grid, 0), QStringList({"c", "A", "b"}));
        QCOMPARE(grid.sortOrder(), Qt::AscendingOrder);
        // A redraw keeps the order.
        window.DrawGRID();
        QCOMPARE(columnTexts(grid, 0), QStringList({"c", "A", "b"}));
    }

    // The question, with a Critical icon, is asked in every row. The file goes only on Yes with
    // the row selected, and the job's log file always stays.
    void deleteAsksFirst_data()
    {
        QTest::addColumn<bool>("select");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("fileKept");
        QTest::newRow("yes") << true << int(QMessageBox::Yes) << false;
        QTest::newRow("no") << true << int(QMessageBox::No) << true;
        QTest::newRow("yes, no row selected") << false << int(QMessageBox::Yes) << true;
    }
    void deleteAsksFirst()
    {
        QFETCH(bool, select);
        QFETCH(int, answer);
        QFETCH(bool, fileKept);
        GuiFixture f;
        f.chooseLanguage(kEnglish);
        QVERIFY(f.writeJob(QStringLiteral("Docs"), JobText{QStringLiteral("Docs")}.text()));
        QVERIFY(writeTestFile(f.home + QStringLiteral("/Docs.LOG"), "log"));
        MainWindow window(f.services);
        window.startUp();
        if (select)
            QVERIFY(window.grid().selectNome(QStringLiteral("Docs")));
        f.dialogs.answers.push_back(QMessageBox::StandardButton(answer));
        window.actions().remove->trigger();

        QCOMPARE(f.dialogs.asked.size(), std::size_t(1));
        QCOMPARE(f.dialogs.asked[0].icon, QMessageBox::Critical);
        QCOMPARE(f.dialogs.asked[0].text,
                 QStringLiteral("Do you really want to delete this backup job?"));
        QCOMPARE(QFile::exists(f.home + QStringLiteral("/Docs.mvj")), fileKept);
        QCOMPARE(window.grid().topLevelItemCount(), fileKept ? 1 : 0);
        QVERIFY(QFile::exists(f.home + QStringLiteral("/Docs.LOG")));
    }

    void deleteOnAnEmptyGridAsksNothing()
    {
        GuiFixture f;
        f.chooseLanguage(kEnglish);
        MainWindow window(f.services);
        window.startUp();
        window.actions().remove->trigger();
        // With an empty grid, neither remove nor edit of the selected Nome raises any dialog.
        window.editJob(window.grid().selectedNome());
        QVERIFY(f.dialogs.asked.empty());
    }

    void deleteNeverLeavesTheProgramFolder()
    {
        GuiFixture f;
        f.chooseLanguage(kEnglish);
        QVERIFY(writeTestFile(f.temp.filePath(QStringLiteral("outside.mvj")), "keep"));
        // The file evil.mvj holds the Nome "../outside".
        QVERIFY(f.writeJob(QStringLiteral("evil"), JobText{QStringLiteral("../outside")}.text()));
        MainWindow window(f.services);
        window.startUp();
        // The row is the file's: deleting it deletes that file, whatever its Nome says.
        QVERIFY(window.grid().selectNome(QStringLiteral("evil")));
        f.dialogs.answers.push_back(QMessageBox::Yes);
        window.deleteJob();
        QVERIFY(QFile::exists(f.temp.filePath(QStringLiteral("outside.mvj"))));
        QVERIFY(!QFile::exists(f.files.pathOf(QStringLiteral("evil.mvj"))));
        QCOMPARE(f.dialogs.asked.size(), std::size_t(1));
    }

    // Worked rows: design 1500 caps the result at 3000 and the floor is 100. With design 40, twice
    // is 80, yet 1000 gives 200, so small designs get a larger cap.
    void storedWidthsAreClamped_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("design");
        QTest::addColumn<int>("applied");
        QTest::newRow("twice the design at most") << 5000 << 1500 << 3000;
        QTest::newRow("exactly twice") << 3000 << 1500 << 3000;
        QTest::newRow("within") << 2000 << 1500 << 2000;
        QTest::newRow("floor") << 50 << 1500 << 100;
        QTest::newRow("floor of a weekday") << 10 << 250 << 100;
        QTest::newRow("small design") << 1000 << 40 << 200;
        QTest::newRow("huge") << 2147483647 << 1500 << 3000;
    }
    void storedWidthsAreClamped()
    {
        QFETCH(int, stored);
        QFETCH(int, design);
        QFETCH(int, applied);
        QCOMPARE(MyMax(stored, design), applied);
    }

    void gridAppliesStoredWidths()
    {
        GuiFixture f;
        f.chooseLanguage(kEnglish);
        // colw1 is 5000 twips and colw2 is not a number.
        f.settings.setValue(QStringLiteral("mirtavel"), QStringLiteral("last"),
                            QStringLiteral("colw1"), QStringLiteral("5000"));
        f.settings.setValue(QStringLiteral("mirtavel"), QStringLiteral("last"),
                            QStringLiteral("colw2"), QStringLiteral("wide"));
        MainWindow window(f.services);
        window.startUp();
        // 5000 is clamped to about 3000; pixel rounding allows 20 twips either way.
        QVERIFY(qAbs(window.grid().columnTwips(0) - 3000) < 20);
        // A width that is no number counts as none stored: within the design's limits.
        QVERIFY(window.grid().columnTwips(1) > 380);
        QVERIFY(window.grid().columnTwips(1) < 820);
    }

    void languageSwitchRenamesAndKeepsWidths()
    {
        GuiFixture f;
        f.chooseLanguage(kEnglish);
        QVERIFY(f.writeJob(QStringLiteral("Docs"), JobText{QStringLiteral("Docs")}.text()));
        MainWindow window(f.services);
        window.startUp();
        JobGrid& grid = window.grid();
        // Column 6 is set to 1 pixel, below its heading's size hint.
        grid.setColumnWidth(0, 180);
        grid.setColumnWidth(5, 300);
        grid.setColumnWidth(6, 1);

        // Switching to Portuguese renames the headings and keeps the rows, the dragged widths, the
        // title, the actions and the scheduler text; the choice is stored.
        window.actions().portuguese->trigger();
        QCOMPARE(headings(grid), QStringList({"Nome", "Ativo", QString::fromUtf8("Último"),
                                              QString::fromUtf8("Próximo"), "Hora", "Dom", "Seg",
                                              "Ter", "Qua", "Qui", "Sex", "Sab"}));
        // Dragged widths stay, as far as the new headings allow.
        QCOMPARE(grid.columnWidth(0), 180);
        QCOMPARE(grid.columnWidth(5), 300);
        // A column narrower than its new heading is widened to the header's size hint.
        QCOMPARE(grid.columnWidth(6), grid.header()->sectionSizeHint(6));
        QCOMPARE(grid.topLevelItemCount(), 1);
        QCOMPARE(window.windowTitle(), QString::fromUtf8("Mirtavel - BackUp automático."));
        QCOMPARE(window.actions().startNow->text(), QStringLiteral("I&niciar agora!"));
        QCOMPARE(window.actions().backUpsMenu->title(), QStringLiteral("BackUps"));
        QVERIFY(window.actions().portuguese->isChecked());
        QVERIFY(!window.actions().english->isChecked());
        QCOMPARE(storedLanguage(f.settings), std::optional<std::int16_t>(kPortuguese));
        QCOMPARE(window.statusPanels().schedulerText(), QStringLiteral("Ativo"));
        // The tooltip of a picture button is its caption, and names it.
        QWidget* start = window.actions().toolbar->widgetForAction(window.actions().startNow);
        QCOMPARE(start->accessibleName(), QStringLiteral("Iniciar agora!"));
    }

    // Stored widths narrower than the headings of either language: each
    // column is widened to its heading, at start-up and at a switch.
    void columnsFitTheirHeadings()
    {
        GuiFixture f;
        f.chooseLanguage(kPortuguese);
        // Width keys run from colw1 to colw12, one per column, all set to 100 twips.
        for (int c = 1; c <= 12; ++c)
            f.settings.setValue(QStringLiteral("mirtavel"), QStringLiteral("last"),
                                QStringLiteral("colw%1").arg(c), QStringLiteral("100"));
        MainWindow window(f.services);
        window.startUp();
        JobGrid& grid = window.grid();
        // Lists the headings of columns narrower than their size hint; an empty list means every
        // column fits.
        const auto cut = [&grid] {
            QStringList headings;
            for (int c = 0; c < grid.columnCount(); ++c) {
                if (grid.columnWidth(c) < grid.header()->sectionSizeHint(c))
                    headings << grid.headerItem()->text(c);
            }
            return headings;
        };
        QCOMPARE(cut(), QStringList());
        QVERIFY(grid.columnWidth(5) > grid.fontMetrics().horizontalAdvance(QStringLiteral("Dom")));
        window.actions().english->trigger();
        QCOMPARE(cut(), QStringList());
        QVERIFY(grid.columnWidth(1) >
                grid.fontMetrics().horizontalAdvance(QStringLiteral("Active")));
    }

    void exitAsksAndStoresWidths_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("ends");
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
        QTest::newRow("no") << int(QMessageBox::No) << false;
    }
    // Exit asks a question. Yes ends the program and stores column widths up to colw12; No keeps
    // the window and stores none. "view" is stored in neither case.
    void exitAsksAndStoresWidths()
    {
        QFETCH(int, answer);
        QFETCH(bool, ends);
        GuiFixture f;
        f.chooseLanguage(kEnglish);
        MainWindow window(f.services);
        window.startUp();
        QSignalSpy ended(&window, &MainWindow::programEnds);
        f.dialogs.answers.push_back(QMessageBox::StandardButton(answer));
        window.actions().exit->trigger();

        QCOMPARE(f.dialogs.asked.at(0).icon, QMessageBox::Question);
        QVERIFY(f.dialogs.asked.at(0).text.contains(QStringLiteral("\n\nDo you want to close")));
        QCOMPARE(ended.count(), ends ? 1 : 0);
        const auto width = f.settings.find(QStringLiteral("mirtavel"), QStringLiteral("last"),
                                           QStringLiteral("colw12"));
        QCOMPARE(width.has_value(), ends);
        QVERIFY(!f.settings.find(QStringLiteral("mirtavel"), QStringLiteral("last"),
                                 QStringLiteral("view")));
        QCOMPARE(window.isVisible(), !ends);
    }

    // The close box asks nothing, ends the program, stores "view" as "3" and the widths, and
    // removes the tray icon.
    void closeBoxAsksNothingAndStoresTheView()
    {
        GuiFixture f;
        f.chooseLanguage(kEnglish);
        MainWindow window(f.services);
        window.startUp();
        QSignalSpy ended(&window, &MainWindow::programEnds);
        window.close();
        QVERIFY(f.dialogs.asked.empty());
        QCOMPARE(ended.count(), 1);
        QCOMPARE(f.settings.find(QStringLiteral("mirtavel"), QStringLiteral("last"),
                                 QStringLiteral("view")),
                 std::optional<QString>(QStringLiteral("3")));
        QVERIFY(f.settings.find(QStringLiteral("mirtavel"), QStringLiteral("last"),
                                QStringLiteral("colw1")));
        QVERIFY(!window.tray().isPresent());
    }

    void commandsOpenTheirWindows()
    {
        GuiFixture f;
        f.chooseLanguage(kEnglish);
        QVERIFY(f.writeJob(QStringLiteral("Docs"), JobText{QStringLiteral("Docs")}.text()));
        MainWindow window(f.services);
        window.startUp();
        window.grid().setFocus();
        QVERIFY(window.grid().selectNome(QStringLiteral("Docs")));

        // Settings and restore are modal: each is seen, then closed as Esc would.
        QStringList seen;
        // Each timer is set before its trigger, so it meets the modal window that action opens.
        for (QAction* action : {window.actions().settings, window.actions().restore}) {
            QTimer::singleShot(0, this, [&seen] {
                auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                seen << (modal ? modal->windowTitle() : QStringLiteral("(none)"));
                if (modal)
                    modal->reject();
            });
            action->trigger();
        }
        QCOMPARE(seen, (QStringList{QStringLiteral("Settings."),
                                    QStringLiteral("ZIP file extraction.")}));

        // The log of the chosen job, and again from a failed run's notification.
        LogMe log(f.home, f.clock);
        log.LOGLevelAtual = 2;
        QVERIFY(log.SaveToLog(QStringLiteral("Unable to create the ZIP file."),
                              QStringLiteral("Docs"), kLogError));
        const auto viewer = [] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* found = qobject_cast<FrmLOGView*>(top))
                    return found;
            }
            return static_cast<FrmLOGView*>(nullptr);
        };
        // The log action stays disabled until the grid reports focus.
        emit window.grid().focused();
        window.actions().log->trigger();
        QVERIFY(viewer());
        QSignalSpy loaded(viewer(), &FrmLOGView::logLoaded);
        QVERIFY(loaded.wait(30000));
        QVERIFY(viewer()->isVisible());
        QCOMPARE(viewer()->windowTitle(), window.logPathOf(QStringLiteral("Docs")));
        // The notification reopens the same log, and the viewer appends it, so one entry shows as
        // 2 rows.
        emit f.notifier.logRequested(QStringLiteral("Docs"));
        QVERIFY(loaded.wait(30000));
        QCOMPARE(viewer()->findChild<QTreeView*>()->model()->rowCount(), 2);
        QVERIFY(f.dialogs.asked.empty());
    }

    void addSavesANewJobAndRedrawsTheGrid()
    {
        GuiFixture f;
        f.chooseLanguage(kEnglish);
        MainWindow window(f.services);
        window.startUp();
        QCOMPARE(window.grid().topLevelItemCount(), 0);
        const QString destination = f.temp.filePath(QStringLiteral("dest"));
        // The editor step sets a name and a destination and saves. The add command then redraws
        // the grid and writes Photos.mvj with that Destino.
        EditorStep step([&](FrmBackUp& editor) {
            editor.general()->nameBox->setText(QStringLiteral("Photos"));
            editor.destination()->destinationBox->setText(destination);
            editor.save();
        });
        window.actions().add->trigger();
        QCOMPARE(step.met, 1);
        QCOMPARE(columnTexts(window.grid(), 0), QStringList{QStringLiteral("Photos")});
        const auto saved = f.files.ReadBK(QStringLiteral("Photos.mvj"));
        QVERIFY(saved && !saved.missing);
        QCOMPARE(saved.job->Destino, destination);
        QVERIFY(f.dialogs.unexpected.isEmpty());
    }

    void editOpensTheRowsJobAndLeavesTheGrid_data()
    {
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("BackUps menu") << false;
        QTest::newRow("double-click on the row") << true;
    }
    void editOpensTheRowsJobAndLeavesTheGrid()
    {
        QFETCH(bool, doubleClick);
        // No tray for these rows.
        GuiFixture f(false);
        f.chooseLanguage(kEnglish);
        QVERIFY(f.writeJob(QStringLiteral("Docs"), JobText{QStringLiteral("Docs")}.text()));
        MainWindow window(f.services);
        window.startUp();
        JobGrid& grid = window.grid();
        QVERIFY(grid.selectNome(QStringLiteral("Docs")));
        QCOMPARE(grid.topLevelItem(0)->text(1), QStringLiteral("Aut."));
        QString opened;
        EditorStep step([&](FrmBackUp& editor) {
            opened = editor.general()->nameBox->text();
            // Index 0 of the start list makes the job manual.
            editor.schedule()->startList->setCurrentIndex(0); // manual
            editor.save();
        });
        if (doubleClick) {
            // The double-click is preceded by a single click at the row's centre, which selects
            // it.
            const QPoint row = grid.visualItemRect(grid.topLevelItem(0)).center();
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, row);
            QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, row);
        } else {
            window.actions().edit->trigger();
        }
        QCOMPARE(step.met, 1);
        QCOMPARE(opened, QStringLiteral("Docs"));
        QCOMPARE(f.files.ReadBK(QStringLiteral("Docs.mvj")).job->Manual, kTrue);
        // The change shows at the next redraw, not before.
        QCOMPARE(grid.topLevelItem(0)->text(1), QStringLiteral("Aut."));
        window.DrawGRID();
        QCOMPARE(grid.topLevelItem(0)->text(1), QStringLiteral("Man."));
        QVERIFY(f.dialogs.unexpected.isEmpty());
    }

    void logAndStartWaitForTheGridsFocus()
    {
        GuiFixture f;
        f.chooseLanguage(kEnglish);
        MainWindow window(f.services);
        window.startUp();
        // Log and start stay disabled until the grid emits focused.
        QVERIFY(!window.actions().log->isEnabled());
        QVERIFY(!window.actions().startNow->isEnabled());
        emit window.grid().focused();
        QVERIFY(window.actions().log->isEnabled());
        QVERIFY(window.actions().startNow->isEnabled());
    }

    void helpShowsTheGuideWithoutAHelpFile()
    {
        GuiFixture f;
        f.chooseLanguage(kEnglish);
        MainWindow window(f.services);
        window.startUp();
        // With no help file the window shows the built-in guide. A QorHelp.hlp in the home folder
        // becomes helpFile.
        QVERIFY(window.helpFile().isEmpty());
        window.actions().helpContents->trigger();
        auto* help = window.findChild<HelpWindow*>();
        QVERIFY(help);
        QVERIFY(help->isVisible());
        QVERIFY(help->browser()->toPlainText().contains(QStringLiteral("Start now!")));

        GuiFixture withFile;
        withFile.chooseLanguage(kEnglish);
        QVERIFY(writeTestFile(withFile.home + QStringLiteral("/QorHelp.hlp"), "help"));
        MainWindow other(withFile.services);
        other.startUp();
        QCOMPARE(other.helpFile(), withFile.home + QStringLiteral("/QorHelp.hlp"));
    }

    void startNowFromTheMenuTellsOfAMissingDestination()
    {
        GuiFixture f;
        f.chooseLanguage(kEnglish);
        JobText usb{QStringLiteral("Usb")};
        // The destination lies on an unmounted removable medium, and the job is manual.
        usb.geral = "Destino=/media/nobody/USB/bk\nDesligar=0\n";
        usb.agenda = "Manual=True\n";
        usb.locais = "Local0=" + f.home.toUtf8() + "\nLocalTipo0=folder\n";
        QVERIFY(f.writeJob(QStringLiteral("Usb"), usb.text()));
        MainWindow window(f.services);
        window.startUp();
        emit window.grid().focused();
        QVERIFY(window.grid().selectNome(QStringLiteral("Usb")));
        QSignalSpy finished(&f.runtime, &GuiRuntime::runFinished);
        window.actions().startNow->trigger();
        // Right after the trigger, progress is shown or the runtime is busy.
        QVERIFY(window.statusPanels().isShowingProgress() || f.runtime.isBusy());
        QVERIFY(finished.wait(20000));

        // One notification for Usb. The status text names the cause, the row gets the media-failed
        // icon and description, and progress and tray go back to idle.
        QCOMPARE(f.notifier.shown.size(), std::size_t(1));
        QCOMPARE(f.notifier.shown[0].first, QStringLiteral("Usb"));
        QCOMPARE(f.notifier.shown[0].second.summary, QStringLiteral("Backup Usb failed"));
        QCOMPARE(f.notifier.shown[0].second.body,
                 QStringLiteral("The destination could not take the backup."));
        // The status line names the job and the cause; its row shows the failed state.
        QVERIFY2(window.statusPanels().statusText().startsWith(
                     QStringLiteral("Usb: failed: The destination cannot take the backup: "
                                    "/media/nobody/USB/bk=the removable medium is not mounted; "
                                    "nothing was saved; took ")),
                 qPrintable(window.statusPanels().statusText()));
        QTreeWidgetItem* row = window.grid().topLevelItem(0);
        QCOMPARE(row->data(0, Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("The last run failed"));
        QCOMPARE(row->icon(0).pixmap(16).toImage(),
                 Icons::state(kStateMediaFailed).pixmap(16).toImage());
        QVERIFY(!window.statusPanels().isShowingProgress());
        QCOMPARE(window.tray().picture(), TrayIcon::kIdlePicture);
    }

    void everyControlHasAName()
    {
        GuiFixture f;
        f.chooseLanguage(kEnglish);
        MainWindow window(f.services);
        window.startUp();
        // A toolbar button with a tooltip must have an accessible name. A menu action must be a
        // separator, a submenu, or have text.
        for (QAction* action : window.actions().toolbar->actions()) {
            if (QWidget* button = window.actions().toolbar->widgetForAction(action);
                button && !action->toolTip().isEmpty())
                QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(action->objectName()));
        }
        for (QMenu* menu : {window.actions().fileMenu, window.actions().backUpsMenu,
                            window.actions().helpMenu, window.actions().popupMenu}) {
            for (QAction* action : menu->actions())
                QVERIFY(action->isSeparator() || action->menu() || !action->text().isEmpty());
        }
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
