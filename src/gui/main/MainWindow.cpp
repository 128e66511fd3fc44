/*
 * Assembles the main window from its parts (the actions, the job grid, the status bar and the tray
 * icon) and wires them to the commands and to the runtime's feedback signals. The constructor only
 * builds and connects. startUp must follow, to settle the language, name everything, draw the
 * grid, size and place the window, start the runtime and begin watching the job folder. Runs
 * report back through GuiFeedback into the status bar, the tray and the grid, and a finished run
 * may raise a desktop notice. endProgram hides everything and leaves programEnds to the runtime's
 * stop callback.
 */
#include "gui/main/MainWindow.h"

#include "core/jobs/JobFile.h"
#include "core/log/LogMe.h"
#include "core/settings/AutoStart.h"
#include "core/settings/LanguageSetting.h"
#include "core/settings/SettingsStore.h"
#include "core/settings/SuccessNotices.h"
#include "core/text/Texts.h"
#include "gui/about/HelpWindow.h"
#include "gui/log/FrmLOGView.h"
#include "gui/main/DesktopNotifier.h"
#include "gui/main/GridColumns.h"
#include "gui/main/JobFolderWatch.h"
#include "gui/main/JobGrid.h"
#include "gui/main/MainActions.h"
#include "gui/main/RunStatusBar.h"
#include "gui/main/TrayIcon.h"
#include "gui/runtime/GuiRuntime.h"
#include "gui/settings/LanguageDialog.h"
#include "gui/widgets/Captions.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/Icons.h"
#include "gui/widgets/QtTranslations.h"
#include "gui/widgets/WindowTexts.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

namespace mirtavel::gui {

namespace {
// The window's designed size; fitToGrid also uses their ratio to derive a height from a width.
constexpr int kWindowWidthTwips = 10380;
constexpr int kWindowHeightTwips = 6825;
constexpr int kReadyText = 245;
constexpr int kWelcomeText = 126;
constexpr int kTitleText = 123; // the program title
} // namespace

// The tray icon is handed the pop-up menu built by MainActions, so its items trigger the same
// actions the window's commands are connected to.
MainWindow::MainWindow(WindowServices& services, QWidget* parent)
    : QMainWindow(parent), m_services(services), m_actions(new MainActions(this)),
      m_grid(new JobGrid(services.files, services.settings, this)),
      m_status(new RunStatusBar(this)),
      m_tray(new TrayIcon(services.trayAvailable, m_actions->popupMenu, services.tickers, this))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(Icons::program());
    // Only a title, system menu and close button are asked for, plus the minimise button below, so
    // the window has no maximise button.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    // Without a notification area, minimising is the only way to put it aside.
    if (!services.trayAvailable)
        flags |= Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    // Side margins of one average character width, and none above or below.
    const int margin = fontMetrics().averageCharWidth();
    layout->setContentsMargins(margin, 0, margin, 0);
    layout->addWidget(m_grid);
    setCentralWidget(central);
    setStatusBar(m_status);

    const TwipScale scale(fontMetrics());
    QSize size(scale.toPixels(kWindowWidthTwips), scale.toPixels(kWindowHeightTwips));
    // For example, on a screen with 1000 by 700 free pixels the window is at most 900 by 630,
    // whatever the twips give.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    resize(size);

    connectCommands();
    connectRuntime();
}

MainWindow::~MainWindow()
{
    delete m_logViewer;
}

void MainWindow::connectCommands()
{
    MainActions& a = *m_actions;
    connect(a.settings, &QAction::triggered, this, &MainWindow::openSettings);
    connect(a.standBy, &QAction::triggered, this, &MainWindow::standBy);
    connect(a.exit, &QAction::triggered, this, &MainWindow::exitWithQuestion);
    connect(a.add, &QAction::triggered, this, &MainWindow::addJob);
    connect(a.remove, &QAction::triggered, this, &MainWindow::deleteJob);
    connect(a.edit, &QAction::triggered, this, [this] { editJob(m_grid->selectedNome()); });
    connect(a.startNow, &QAction::triggered, this, &MainWindow::startNow);
    connect(a.log, &QAction::triggered, this, &MainWindow::viewLog);
    connect(a.restore, &QAction::triggered, this, &MainWindow::openRestore);
    connect(a.helpContents, &QAction::triggered, this, &MainWindow::showHelpContents);
    connect(a.about, &QAction::triggered, this, &MainWindow::showAbout);
    connect(a.english, &QAction::triggered, this, [this] { switchLanguage(kEnglish); });
    connect(a.portuguese, &QAction::triggered, this, [this] { switchLanguage(kPortuguese); });
    connect(a.open, &QAction::triggered, this, &MainWindow::openFromTray);
    connect(a.popupExit, &QAction::triggered, this, &MainWindow::exitWithQuestion);

    // The log and start commands become usable only once the grid has been focused, matching their
    // disabled state in MainActions.
    connect(m_grid, &JobGrid::focused, this, [this] {
        m_actions->log->setEnabled(true);
        m_actions->startNow->setEnabled(true);
    });
    connect(m_grid, &JobGrid::editRequested, this, &MainWindow::editJob);
    connect(m_grid, &JobGrid::menuRequested, this,
            [this](const QPoint& at) { m_actions->backUpsMenu->popup(at); });
    connect(m_tray, &TrayIcon::doubleClicked, this, &MainWindow::bringForward);
    // A click on a notice opens that job's log; an empty name yields no path, and then nothing
    // opens.
    connect(&m_services.notifier, &DesktopNotifier::logRequested, this,
            [this](const QString& nome) {
                if (const QString path = logPathOf(nome); !path.isEmpty())
                    openLogViewer(path);
            });
}

void MainWindow::connectRuntime()
{
    GuiRuntime& runtime = m_services.runtime;
    GuiFeedback& feedback = runtime.feedback();
    connect(&feedback, &GuiFeedback::statusChanged, m_status, &RunStatusBar::ShowStatus);
    connect(&feedback, &GuiFeedback::schedulerStateChanged, m_status,
            &RunStatusBar::setSchedulerState);
    connect(&feedback, &GuiFeedback::busyChanged, this, &MainWindow::onBusy);
    connect(&feedback, &GuiFeedback::pictureChanged, m_tray, &TrayIcon::TrocaIcon);
    connect(&feedback, &GuiFeedback::gridChanged, this, &MainWindow::DrawGRID);
    // The job named here is the one runBegins shows when busyChanged next reports true.
    connect(&feedback, &GuiFeedback::jobChanged, this,
            [this](const QString& nome) { m_jobInHand = nome; });
    connect(&feedback, &GuiFeedback::progressChanged, m_status, &RunStatusBar::showProgress);
    connect(&feedback, &GuiFeedback::runEndedAs, m_status, &RunStatusBar::showRunResult);
    connect(&runtime, &GuiRuntime::runFinished, this, &MainWindow::onRunFinished);
    connect(&runtime, &GuiRuntime::startWaiting, this, [this](const QString& nome) {
        m_status->ShowStatus(windowText(WindowText::WaitsItsTurn).arg(nome));
    });
    connect(&runtime, &GuiRuntime::startRefused, m_status,
            [this](const QString&, const QString& why) { m_status->ShowStatus(why); });
}

void MainWindow::startUp()
{
    m_helpFile = findHelpFile(m_services.programFolder());

    // The choice older versions kept in a file of its own joins the others.
    moveFormerLanguageSetting(m_services.settings);
    // Only the two languages that have texts count as a choice; anything else
    // would leave every caption empty, so the user is asked again.
    const auto stored = storedLanguage(m_services.settings);
    setDefaultLang(stored == kEnglish || stored == kPortuguese ? *stored : kLanguageNotChosen);
    if (defaultLang() == kLanguageNotChosen) {
        LanguageDialog dialog(m_services.settings, m_services.tickers(1000));
        dialog.exec();
    }
    // Told to end while the question was up: nothing more starts.
    if (m_ending)
        return;
    m_started = true;
    // Any language other than Portuguese checks the English item.
    m_actions->markLanguage(defaultLang() != kPortuguese);
    followLanguageInQt(defaultLang());
    // Captions and headings must be set before DrawGRID, which builds the columns from the
    // headings, and the grid must be drawn before fitToGrid measures its columns.
    NomeiaMenus();
    DrawGRID();
    fitToGrid();
    placeOnScreen();
    // A start with jobs goes straight to standBy; with no jobs, the window opens so the user can
    // add one.
    if (m_grid->topLevelItemCount() > 0)
        standBy();
    else
        show();
    m_services.autoStart.applyAtStartup(m_services.autoStartCommand);
    m_services.runtime.start();
    // Jobs made, changed or deleted by other programs show without a click.
    auto* watch = new JobFolderWatch(m_services.files, this);
    connect(watch, &JobFolderWatch::changed, this, &MainWindow::DrawGRID);
}

void MainWindow::fitToGrid()
{
    // No wider than the grid's columns need, in the designed proportions.
    int columns = 0;
    for (int c = 0; c < m_grid->columnCount(); ++c)
        columns += m_grid->columnWidth(c);
    const QMargins margins = centralWidget()->layout()->contentsMargins();
    const int chrome = 2 * m_grid->frameWidth() + margins.left() + margins.right();
    const int wanted = columns + chrome + m_grid->verticalScrollBar()->sizeHint().width();
    // For example, columns of 700 pixels plus 20 of frame and margins plus 15 of scroll bar give
    // 735. A window 900 wide then becomes 735 by 735 * 6825 / 10380 = 483, never below
    // minimumSizeHint. A window already that narrow or narrower is left as it is.
    if (wanted >= width())
        return;
    const QSize size(wanted, wanted * kWindowHeightTwips / kWindowWidthTwips);
    resize(size.expandedTo(minimumSizeHint()));
}

void MainWindow::placeOnScreen()
{
    // Centres the whole frame, title bar included, on the screen's free area.
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void MainWindow::NomeiaMenus()
{
    m_title = text(kTitleText);
    setWindowTitle(QStringLiteral("Mirtavel - ") + m_title + QLatin1Char('.'));
    m_actions->nameAll();
    QStringList headings;
    for (const GridColumn& column : gridColumns())
        headings << text(column.textNumber);
    m_grid->setHeadings(headings);
    m_grid->setAccessibleName(m_title);
    m_status->ShowStatus(text(kWelcomeText) + QLatin1Char(' ') + QStringLiteral(MIRTAVEL_VERSION));
}

void MainWindow::DrawGRID()
{
    m_grid->DrawGRID();
}

void MainWindow::onBusy(bool busy)
{
    m_tray->Trabalhando(busy);
    if (busy) {
        m_status->runBegins(m_jobInHand);
        return;
    }
    m_status->runEnds();
    m_status->ShowStatus(text(kReadyText));
}

void MainWindow::onRunFinished(const JobRun& run)
{
    // A failure notice goes out whenever failureNotice gives one. A success notice needs both a
    // successful run and the user's setting, and is never sent for a run that already got a
    // failure notice.
    if (const auto notice = failureNotice(run.nome, run.outcome))
        m_services.notifier.notify(run.nome, *notice);
    else if (const auto done = successNotice(run.nome, run.outcome);
             done && successNoticesWanted(m_services.settings))
        m_services.notifier.notify(run.nome, *done);
}

QString MainWindow::logPathOf(const QString& nome) const
{
    if (nome.isEmpty())
        return QString();
    // The path comes from LogMe for the program folder and clock; an empty name gives an empty
    // path, so callers open nothing.
    return LogMe(m_services.programFolder(), m_services.parts.clock).logPath(nome);
}

void MainWindow::addJob()
{
    openEditor(QString());
    // The grid is redrawn after the editor returns so that a new job appears at once; editJob does
    // no redraw of its own.
    DrawGRID();
}

void MainWindow::editJob(const QString& nome)
{
    if (!nome.isEmpty())
        openEditor(nome);
}

void MainWindow::deleteJob()
{
    // There is nothing to delete in an empty grid, so no question is asked.
    if (m_grid->topLevelItemCount() == 0)
        return;
    const auto answer =
        m_services.dialogs.message(this, QMessageBox::Critical, m_title, text(211),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // The core refuses a name read from a file that would reach outside the
    // program folder.
    const QString nome = m_grid->selectedNome();
    if (nome.isEmpty())
        return;
    const JobFiles::Deletion deletion = m_services.files.deleteJob(nome);
    // A refusal or failure comes back as text and is shown; the grid is redrawn in either case.
    if (!deletion.error.isEmpty())
        m_services.dialogs.message(this, QMessageBox::Warning, m_title, deletion.error,
                                   QMessageBox::Ok, QMessageBox::Ok);
    DrawGRID();
}

void MainWindow::startNow()
{
    const QString nome = m_grid->selectedNome();
    // Nothing starts without a selected row. The runtime may still refuse or delay the start, and
    // that shows up through startRefused or startWaiting.
    if (!nome.isEmpty())
        m_services.runtime.startNow(nome);
}

void MainWindow::viewLog()
{
    if (const QString path = logPathOf(m_grid->selectedNome()); !path.isEmpty())
        openLogViewer(path);
}

void MainWindow::standBy()
{
    m_tray->PoeIcon(m_title);
    // Without a notification area a hidden window could not be had back.
    if (m_tray->isPresent()) {
        hide();
    } else if (!isVisible()) {
        placeOnScreen();
        show();
    }
}

void MainWindow::openFromTray()
{
    // The tray icon is removed once the window is back.
    m_tray->TiraIcon();
    bringForward();
}

void MainWindow::bringForward()
{
    // A minimised window needs showNormal, because show alone would leave it minimised.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void MainWindow::switchLanguage(std::int16_t offset)
{
    // The language is stored and applied before NomeiaMenus and DrawGRID, which read their texts
    // from the language in force.
    m_actions->markLanguage(offset != kPortuguese);
    setDefaultLang(offset);
    storeLanguage(m_services.settings, offset);
    followLanguageInQt(offset);
    NomeiaMenus();
    m_status->showLastRun();
    DrawGRID();
    // The windows that stay open speak the new language too.
    if (m_help)
        m_help->loadTexts();
    if (m_logViewer)
        m_logViewer->loadCaptions();
    // The scheduler's status line is rewritten in the new language only while the scheduler is on.
    if (m_services.runtime.isSchedulerOn())
        m_status->setSchedulerState(text(128));
}

void MainWindow::exitWithQuestion()
{
    const auto answer =
        m_services.dialogs.message(this, QMessageBox::Question, m_title, text(127),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // Leaving through the menus keeps the widths; the view mode is stored only by the close box,
    // in closeEvent.
    m_grid->storeWidths();
    endProgram();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The close is always accepted, and ending is handed to endProgram.
    event->accept();
    // Once ending has begun, a later close stores nothing and does not end the program again.
    if (m_ending)
        return;
    // A grid never shown has no layout of the user's to keep.
    if (m_started) {
        m_grid->storeView();
        m_grid->storeWidths();
    }
    endProgram();
}

void MainWindow::endProgram()
{
    if (m_ending)
        return;
    // Set first, so that a second call, or a close event during the shutdown, returns at once.
    m_ending = true;
    m_tray->TiraIcon();
    hide();
    if (m_help)
        m_help->close();
    if (m_logViewer)
        m_logViewer->close();
    // programEnds is emitted from the callback the runtime calls when its stop completes, not
    // here.
    m_services.runtime.stop([this] { emit programEnds(); });
}

} // namespace mirtavel::gui
