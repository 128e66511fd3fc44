/*
 * Runs the restore window. Opening an archive fills the entry model and the status panels. Each
 * action builds a RestoreRequest, asks for a password when the archive holds encrypted entries,
 * and hands the request to startTask. startTask runs the Restorer on a QThread, which writes
 * m_result and the atomic progress and cancel flags. A timer copies the progress into the bar, and
 * the thread's finished signal, queued to this window, calls finishTask to join the thread, show
 * the outcome and remember the extract folder. m_state and isWorking() decide which buttons
 * updateButtons enables.
 */
#include "gui/restore/FrmRestaura.h"

#include "core/platform/SecretMemory.h"
#include "core/settings/SettingsStore.h"
#include "core/text/FormatSize.h"
#include "core/text/Texts.h"
#include "gui/restore/ArchiveEntryModel.h"
#include "gui/restore/JobArchives.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/OwnerThread.h"
#include "gui/widgets/ReportList.h"
#include "gui/widgets/WindowLayout.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>

namespace mirtavel::gui {

namespace {

const QString kLayoutSection = QStringLiteral("REST_last");
const QString kFilesSection = QStringLiteral("Files");
const QString kExtractKey = QStringLiteral("ExtraiPara");
const QString kLastArchiveKey = QStringLiteral("LastArchive");
// The list always shows in report view, number 3 of the list's view modes.
const QString kReportView = QStringLiteral("3");
// Widths for FileColumn through FolderColumn in design units, applied again each time the grid is
// redrawn.
const QList<int> kDesignTwips = {2500, 1000, 600, 3000};
// The bar runs from 0 to 1000, so each step is one thousandth of the task.
constexpr int kProgressSteps = 1000;
// The timer copies the worker's progress into the bar ten times a second.
constexpr int kProgressIntervalMs = 100;
// Both failure lists name at most twenty entries and give only a count for the rest.
constexpr std::size_t kFailuresShown = 20;

QPushButton* makeButton(QWidget* parent, const QString& name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    // Auto-default is off, so a button that takes focus does not become the dialog's default
    // button.
    button->setAutoDefault(false);
    return button;
}

// The reader's words, then the entries that failed, a few of them by name with
// the reason.
// The first few lines of a list, and how many more there are.
QString shortList(const QStringList& lines)
{
    // With 25 lines, the first 20 are joined and a line "… (+5)" follows; with 20 or fewer lines,
    // no count line is added.
    QString list =
        lines.first(std::min<qsizetype>(lines.size(), kFailuresShown)).join(QLatin1Char('\n'));
    if (lines.size() > qsizetype(kFailuresShown))
        list += QStringLiteral("\n… (+%1)").arg(lines.size() - qsizetype(kFailuresShown));
    return list;
}

// What a restore to the original places did: how many files came back, how
// many newer ones were kept, and which were refused.
QString originalPlacesText(const RestoreResult& result)
{
    // Three labelled counts on separate lines: restored entries, kept entries and failures.
    return textOrEmpty(472) + QString::number(result.restored.size()) + QLatin1Char('\n') +
           textOrEmpty(473) + QString::number(result.kept.size()) + QLatin1Char('\n') +
           textOrEmpty(474) + QString::number(result.failures.size());
}

QString outcomeText(const RestoreResult& result)
{
    // The error text and the failure list are separate paragraphs; either can be missing, and with
    // neither the text is empty.
    QStringList parts;
    if (!result.errorText.isEmpty())
        parts << result.errorText;
    if (!result.failures.empty()) {
        QString list = textOrEmpty(404);
        // Each failure shows as "name: reason". For example, 23 failures give 20 such lines and
        // then "… (+3)".
        for (std::size_t i = 0; i < result.failures.size() && i < kFailuresShown; ++i) {
            const RestoreFailure& failure = result.failures[i];
            list += QLatin1Char('\n') + failure.entryName + QStringLiteral(": ") + failure.reason;
        }
        if (result.failures.size() > kFailuresShown)
            list += QStringLiteral("\n… (+%1)").arg(result.failures.size() - kFailuresShown);
        parts << list;
    }
    return parts.join(QStringLiteral("\n\n"));
}

// Thousandths done, by bytes, or by entries when the chosen entries hold none.
int progressSteps(const RestoreProgress& progress)
{
    // Bytes are clamped to the total before scaling: 3,000,000 of 12,000,000 gives 3,000,000 *
    // 1000 / 12,000,000 = 250, and an overshoot still gives 1000.
    if (progress.bytesTotal > 0)
        return int(std::min(progress.bytesDone, progress.bytesTotal) * kProgressSteps /
                   progress.bytesTotal);
    // When there are no bytes to count, as with only empty files or folders, entries are used
    // instead: 2 of 8 gives 250.
    if (progress.entriesTotal > 0)
        return int(std::min(progress.entriesDone, progress.entriesTotal) * kProgressSteps /
                   progress.entriesTotal);
    // When nothing is known to be left to do, the bar stays at zero.
    return 0;
}

QString escapedForMenu(QString text)
{
    // A single & in a menu label would mark a shortcut key and not be shown; doubling it shows the
    // character as written.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

RestoreResult FrmRestaura::restoreWithCore(const RestoreRequest& request, const RestoreHooks& hooks)
{
    // The default Restorer; the constructor's last argument can put another one in its place.
    return restoreArchive(request, hooks);
}

FrmRestaura::FrmRestaura(Dialogs& dialogs, SettingsStore& settings, QString programFolder,
                         JobFiles jobs, QWidget* parent, Restorer restorer)
    : QDialog(parent), m_dialogs(dialogs), m_settings(settings),
      m_programFolder(std::move(programFolder)), m_jobs(std::move(jobs)),
      m_restorer(std::move(restorer))
{
    // A window frame with a title, a system menu, and maximise and close buttons, with no minimise
    // button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(960, 600); // the size it takes back from maximised
    setWindowState(Qt::WindowMaximized);
    setSizeGripEnabled(false);
    // The widgets must exist before captions, the grid and the menu touch them, and updateButtons
    // needs the selection model built here.
    buildWidgets();
    loadCaptions();
    DrawGRID();
    fillJobArchiveMenu();
    updateButtons();
}

FrmRestaura::~FrmRestaura()
{
    stopWorker();
}

void FrmRestaura::buildWidgets()
{
    m_open = new QToolButton(this);
    m_open->setObjectName(QStringLiteral("Command1"));
    m_open->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_open->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    // The job-archive menu belongs to the open button but is attached only when fillJobArchiveMenu
    // finds archives.
    m_jobArchiveMenu = new QMenu(m_open);
    m_extract = makeButton(this, QStringLiteral("Command2"));
    m_extractSelected = makeButton(this, QStringLiteral("CommandExtractSelected"));
    m_extractToOriginal = makeButton(this, QStringLiteral("CommandExtractToOriginal"));
    m_test = makeButton(this, QStringLiteral("CommandTest"));
    m_close = makeButton(this, QStringLiteral("Command3"));
    m_exit = makeButton(this, QStringLiteral("Command4"));

    auto* buttons = new QHBoxLayout;
    for (QWidget* button :
         {static_cast<QWidget*>(m_open), static_cast<QWidget*>(m_extract),
          static_cast<QWidget*>(m_extractSelected), static_cast<QWidget*>(m_extractToOriginal),
          static_cast<QWidget*>(m_test), static_cast<QWidget*>(m_close)})
        buttons->addWidget(button);
    // The action buttons sit on the left in order, and the stretch pushes the exit button to the
    // far edge.
    buttons->addStretch();
    buttons->addWidget(m_exit);
    // The tool button takes the push buttons' height so that the row lines up.
    m_open->setMinimumHeight(m_extract->sizeHint().height());

    m_model = new ArchiveEntryModel(this);
    // The list sorts by ArchiveEntryModel::SortRole, so sizes sort by byte count; rows read back
    // from it are mapped through sourceRow.
    m_list = new ReportList(m_model, ArchiveEntryModel::SortRole, this);
    m_list->setObjectName(QStringLiteral("ListView1"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(true);
    // Panel1 shows the archive path or an error, Panel2 the file count and Panel3 the archive
    // size, as openArchive fills them.
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(status);
        m_panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        m_panels[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    // A minimum width of 1 lets a long path shrink instead of widening the status bar; stretch
    // factor 1 gives this panel the spare room.
    m_panels[0]->setMinimumWidth(1);
    status->addWidget(m_panels[0], 1);
    m_progress = new QProgressBar(status);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setRange(0, kProgressSteps);
    // The progress bar and the cancel button show only while a task runs.
    m_progress->setVisible(false);
    m_cancel = makeButton(status, QStringLiteral("cancel"));
    m_cancel->setVisible(false);
    status->addPermanentWidget(m_progress);
    status->addPermanentWidget(m_cancel);
    status->addPermanentWidget(m_panels[1]);
    status->addPermanentWidget(m_panels[2]);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_list, 1);
    layout->addWidget(status);
    // The bottom margin is zero, so the status bar sits at the window's edge.
    layout->setContentsMargins(layout->contentsMargins().left(), layout->contentsMargins().top(),
                               layout->contentsMargins().right(), 0);

    connect(m_open, &QToolButton::clicked, this, &FrmRestaura::chooseArchive);
    // The list of the jobs' archives opens from the keyboard too.
    auto* showArchives = new QShortcut(QKeyCombination(Qt::AltModifier, Qt::Key_Down), m_open);
    // As a widget shortcut, Alt+Down works only while the open button has focus, and it does
    // nothing when no menu is attached.
    showArchives->setContext(Qt::WidgetShortcut);
    connect(showArchives, &QShortcut::activated, m_open, [this] {
        if (m_open->menu())
            m_open->showMenu();
    });
    connect(m_extract, &QPushButton::clicked, this, [this] { extract(false); });
    connect(m_extractSelected, &QPushButton::clicked, this, [this] { extract(true); });
    connect(m_extractToOriginal, &QPushButton::clicked, this,
            &FrmRestaura::restoreToOriginalPlaces);
    connect(m_test, &QPushButton::clicked, this, &FrmRestaura::testArchive);
    connect(m_close, &QPushButton::clicked, this, &FrmRestaura::closeArchive);
    connect(m_exit, &QPushButton::clicked, this, &FrmRestaura::reject);
    // Cancel only raises the atomic flag; the worker reads it through cancelRequested and ends by
    // itself.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_cancelAsked = true; });
    // Double-clicking an entry only beeps.
    connect(m_list, &QTreeView::doubleClicked, this, [] { QApplication::beep(); });
    // Each change of selection re-evaluates the extract-selected button.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FrmRestaura::updateButtons);
}

void FrmRestaura::loadCaptions()
{
    setWindowTitle(textOrEmpty(299));
    m_open->setText(textOrEmpty(120));
    m_extract->setText(textOrEmpty(300));
    m_extractSelected->setText(textOrEmpty(400));
    m_extractToOriginal->setText(textOrEmpty(470));
    m_test->setText(textOrEmpty(401));
    m_close->setText(textOrEmpty(222));
    m_exit->setText(textOrEmpty(104));
    m_cancel->setText(textOrEmpty(141));
    m_list->setAccessibleName(textOrEmpty(405));
    m_progress->setAccessibleName(textOrEmpty(301));
    m_jobArchiveMenu->setTitle(textOrEmpty(406));
}

void FrmRestaura::DrawGRID()
{
    // The model is cleared and the list unsorted before rows are added, so new rows appear in
    // archive order until the user sorts; widths are reset each time.
    m_model->clear();
    m_list->unsort();
    applyColumnWidths(m_list->header(), kDesignTwips);
}

void FrmRestaura::ZAdItem(const ZipEntryInfo& entry)
{
    m_model->append(entry);
}

void FrmRestaura::updateButtons()
{
    // Every button is disabled while a worker runs. After a failed open, extract, test and close
    // stay enabled, but extract-to-original and extract-selected need an open archive.
    const bool idle = !isWorking();
    const bool chosen = m_state != State::NoArchive;
    m_open->setEnabled(idle && !chosen);
    m_extract->setEnabled(idle && chosen);
    m_extractToOriginal->setEnabled(idle && m_state == State::ArchiveOpen);
    m_test->setEnabled(idle && chosen);
    m_close->setEnabled(idle && chosen);
    m_extractSelected->setEnabled(idle && m_state == State::ArchiveOpen &&
                                  m_list->selectionModel()->hasSelection());
}

void FrmRestaura::fillJobArchiveMenu()
{
    // The menu is rebuilt from scratch; with no archives the button loses its menu and acts as a
    // plain open button.
    m_jobArchiveMenu->clear();
    const std::vector<JobArchive> archives = jobArchives(m_jobs);
    if (archives.empty()) {
        m_open->setMenu(nullptr);
        m_open->setPopupMode(QToolButton::DelayedPopup);
        return;
    }
    m_jobArchiveMenu->addSection(textOrEmpty(406));
    const QLocale locale;
    for (const JobArchive& archive : archives) {
        // Each label holds the job's name, the archive's file name, and the time of its last
        // change in the locale's short format.
        const QString label = QStringLiteral("%1: %2 (%3)")
                                  .arg(archive.job, QFileInfo(archive.path).fileName(),
                                       locale.toString(archive.modified, QLocale::ShortFormat));
        QAction* action = m_jobArchiveMenu->addAction(escapedForMenu(label));
        action->setToolTip(archive.path);
        // The path is copied into the lambda so that it outlives the loop's reference.
        const QString path = archive.path;
        connect(action, &QAction::triggered, this, [this, path] { openArchive(path); });
    }
    m_jobArchiveMenu->setToolTipsVisible(true);
    m_open->setMenu(m_jobArchiveMenu);
    m_open->setPopupMode(QToolButton::MenuButtonPopup);
}

QString FrmRestaura::openFolder() const
{
    // The folder of the last archive opened, if that folder still exists; otherwise the folder of
    // the newest job archive, since a single archive per job still comes back newest first;
    // otherwise the home folder.
    const QString last = m_settings.value(layoutApplication(), kFilesSection, kLastArchiveKey, {});
    if (!last.isEmpty() && QFileInfo(last).dir().exists())
        return QFileInfo(last).absolutePath();
    const std::vector<JobArchive> archives = jobArchives(m_jobs, 1);
    if (!archives.empty())
        return QFileInfo(archives.front().path).absolutePath();
    return QDir::homePath();
}

void FrmRestaura::chooseArchive()
{
    // File names are case-sensitive here: archives made elsewhere may spell the
    // extension any way.
    const QString filter = textOrEmpty(203) + QStringLiteral(" (*.zip *.ZIP *.Zip)");
    // Surrounding spaces are trimmed, and a cancelled or blank choice does nothing.
    const QString chosen = m_dialogs.openFile(this, textOrEmpty(202), openFolder(), filter);
    if (chosen.trimmed().isEmpty())
        return;
    openArchive(chosen.trimmed());
}

void FrmRestaura::openArchive(const QString& path)
{
    // Ignored while a task runs, since the job menu and outside callers can still reach this
    // method then.
    if (isWorking())
        return;
    m_reader.close();
    // A password belongs to one archive, so it is dropped before another archive is opened.
    forgetPassword();
    m_archivePath = path;
    // The path is stored even when opening fails, so the file dialog starts in that folder next
    // time.
    m_settings.setValue(layoutApplication(), kFilesSection, kLastArchiveKey, path);
    if (m_reader.open(path) != 0) {
        // A failed open leaves an empty list and State::OpenFailed, in which extract, test and
        // close stay enabled.
        m_state = State::OpenFailed;
        DrawGRID();
        m_panels[0]->setText(path + QStringLiteral(": ") + m_reader.lastErrorText());
        m_panels[1]->clear();
        m_panels[2]->clear();
        updateButtons();
        m_dialogs.message(this, QMessageBox::Warning, windowTitle(), m_reader.lastErrorText(),
                          QMessageBox::Ok);
        return;
    }
    m_state = State::ArchiveOpen;
    DrawGRID();
    const std::int64_t count = m_reader.totalFiles();
    std::int64_t files = 0; // folder entries are listed but not counted as files
    for (std::int64_t i = 0; i < count; ++i) {
        ZAdItem(m_reader.entry(i));
        files += m_reader.entry(i).isFolder ? 0 : 1;
    }
    m_panels[0]->setText(path);
    m_panels[2]->setText(FormatSize(QFileInfo(path).size()));
    // Panel2 gets the number of non-folder entries, and Panel3 the archive's size on disk.
    m_panels[1]->setText(textOrEmpty(421).arg(files));
    updateButtons();
}

bool FrmRestaura::askPassword(SecretBytes& password)
{
    // An archive with no encrypted entries needs no password, and the out parameter is left as it
    // was.
    if (!m_reader.anyEncrypted())
        return true;
    if (!m_passwordKnown) {
        std::optional<QString> typed = m_dialogs.password(this, windowTitle(), textOrEmpty(402));
        // Cancelling the password dialog cancels the action.
        if (!typed)
            return false;
        // keepSecretsOutOfDumps runs before the secret is stored, and the typed text is wiped once
        // it has been copied into SecretBytes.
        keepSecretsOutOfDumps();
        m_password = SecretBytes::fromText(*typed);
        m_passwordKnown = true;
        wipeText(*typed);
    }
    // The caller gets its own copy, so the task's copy can be cleared when the task ends while the
    // window keeps the password for the next action.
    password = SecretBytes(m_password.data(), m_password.size());
    return true;
}

void FrmRestaura::forgetPassword()
{
    m_password.clear();
    m_passwordKnown = false;
}

// A chosen folder brings everything below it.
QStringList FrmRestaura::selectedEntries() const
{
    QStringList names;
    // Rows are mapped through sourceRow because the list may be sorted; with no selection the list
    // of names is empty.
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
        names << m_model->entry(m_list->sourceRow(index)).fullName;
    return names;
}

void FrmRestaura::extract(bool selectedOnly)
{
    // The last folder used, else the user's own: never the program's folder.
    const QString stored =
        m_settings.value(layoutApplication(), kFilesSection, kExtractKey, QDir::homePath());
    const QString folder = m_dialogs.chooseFolder(this, textOrEmpty(200), stored);
    // An empty folder means the folder dialog was cancelled.
    if (folder.isEmpty())
        return;
    RestoreRequest request;
    request.mode = RestoreRequest::Extract;
    request.archivePath = m_archivePath;
    request.folder = folder;
    // Without selectedOnly, entries stays empty, which asks for every entry.
    if (selectedOnly)
        request.entries = selectedEntries();
    // The folder is chosen before the password, so cancelling either dialog leaves no task
    // started.
    if (!askPassword(request.password))
        return;
    startTask(std::move(request));
}

// The selected entries, or all when none is selected, go back where they were
// saved from. Files on disk newer than their backup are listed and replaced
// only when the user says so.
void FrmRestaura::restoreToOriginalPlaces()
{
    RestoreRequest request;
    request.mode = RestoreRequest::Extract;
    request.archivePath = m_archivePath;
    request.toOriginalPlaces = true;
    // Only older files on disk are replaced unless the user answers Yes, which makes it replace
    // always; No keeps this rule, and Cancel stops.
    request.replace = RestoreRequest::ReplaceOlder;
    request.entries = selectedEntries();
    // filesNewerOnDisk reads the window's reader, so it runs on this thread before any task
    // starts.
    const QStringList newer = filesNewerOnDisk(m_reader, request);
    if (!newer.isEmpty()) {
        const QMessageBox::StandardButton answer =
            m_dialogs.message(this, QMessageBox::Question, windowTitle(),
                              textOrEmpty(471) + QLatin1Char('\n') + shortList(newer),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return;
        if (answer == QMessageBox::Yes)
            request.replace = RestoreRequest::ReplaceAlways;
    }
    if (!askPassword(request.password))
        return;
    startTask(std::move(request));
}

void FrmRestaura::testArchive()
{
    RestoreRequest request;
    request.mode = RestoreRequest::Test;
    // A test covers the whole archive, so no entries and no folder are set.
    request.archivePath = m_archivePath;
    if (!askPassword(request.password))
        return;
    startTask(std::move(request));
}

void FrmRestaura::closeArchive()
{
    m_reader.close();
    forgetPassword();
    m_archivePath.clear();
    for (QLabel* panel : m_panels)
        panel->clear();
    DrawGRID();
    m_state = State::NoArchive;
    // The job-archive menu is rebuilt each time the window returns to having no archive.
    fillJobArchiveMenu();
    updateButtons();
}

void FrmRestaura::startTask(RestoreRequest request)
{
    // Only one task at a time, and it is started only from the window's own thread.
    Q_ASSERT(onOwnerThread(this) && !m_worker);
    // The worker reads the request through this pointer, so it must not change until finishTask or
    // stopWorker has joined the thread.
    m_request = std::move(request);
    m_result = {};
    m_cancelAsked = false;
    m_progressSteps = 0;
    m_panels[0]->setText(textOrEmpty(301));
    m_progress->setValue(0);
    m_progress->setVisible(true);
    m_cancel->setVisible(true);

    // The task's request and result are the worker's until it has ended:
    // finishTask() and stopWorker() wait for it before they touch them.
    m_worker = QThread::create([this] {
        Q_ASSERT(!onOwnerThread(this));
        RestoreHooks hooks;
        hooks.progress = [this](const RestoreProgress& done) {
            // The worker writes only an atomic int; showProgress reads it on the window's thread,
            // so no widget is touched from the worker.
            m_progressSteps = progressSteps(done);
        };
        hooks.cancelRequested = [this] { return m_cancelAsked.load(); };
        // m_result is written without a lock; it is read only after wait() has joined the thread.
        m_result = m_restorer(m_request, hooks);
    });
    // The timer is a child of the thread object, so deleting the thread in finishTask or
    // stopWorker also deletes the timer and ends the polling.
    auto* timer = new QTimer(m_worker);
    timer->setInterval(kProgressIntervalMs);
    connect(timer, &QTimer::timeout, this, &FrmRestaura::showProgress);
    // Queued, so finishTask runs in this window's event loop and not on the thread that is ending.
    connect(m_worker, &QThread::finished, this, &FrmRestaura::finishTask, Qt::QueuedConnection);
    updateButtons();
    m_worker->start();
    timer->start();
}

void FrmRestaura::showProgress()
{
    m_progress->setValue(m_progressSteps);
}

void FrmRestaura::finishTask()
{
    Q_ASSERT(onOwnerThread(this));
    // A call with no worker, as after stopWorker, does nothing.
    if (!m_worker)
        return;
    // finished can arrive before the thread has fully ended, so wait() joins it before m_result is
    // read and the thread is deleted.
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
    m_request.password.clear(); // kept no longer than its task
    // A password that did not open every entry may be the wrong one: asked again.
    if (!m_result.cancelled && !m_result.whole())
        forgetPassword();
    m_progress->setVisible(false);
    m_cancel->setVisible(false);
    // Panel1 goes back to the archive path, with the error text added unless the task was
    // cancelled.
    m_panels[0]->setText(m_result.errorText.isEmpty() || m_result.cancelled
                             ? m_archivePath
                             : m_archivePath + QStringLiteral(": ") + m_result.errorText);
    updateButtons();

    const bool extracting = m_request.mode == RestoreRequest::Extract;
    // One message box per outcome: cancelled; restored to the original places, with the counts and
    // also the failures when the result is not whole; an extract or test that is not whole; or
    // success.
    if (m_result.cancelled) {
        m_dialogs.message(this, QMessageBox::Information, windowTitle(), textOrEmpty(407),
                          QMessageBox::Ok);
    } else if (m_request.toOriginalPlaces) {
        const QString text = m_result.whole() ? originalPlacesText(m_result)
                                              : originalPlacesText(m_result) +
                                                    QStringLiteral("\n\n") + outcomeText(m_result);
        m_dialogs.message(this, m_result.whole() ? QMessageBox::Information : QMessageBox::Warning,
                          windowTitle(), text, QMessageBox::Ok);
    } else if (!m_result.whole()) {
        m_dialogs.message(this, QMessageBox::Warning, windowTitle(), outcomeText(m_result),
                          QMessageBox::Ok);
    } else {
        m_dialogs.message(this, QMessageBox::Information, windowTitle(),
                          textOrEmpty(extracting ? 302 : 403), QMessageBox::Ok);
    }
    // Any extract into a chosen folder, even one that failed or was cancelled, stores that folder
    // for next time; restores to the original places leave the setting alone.
    if (extracting && !m_request.toOriginalPlaces && !m_request.folder.isEmpty())
        m_settings.setValue(layoutApplication(), kFilesSection, kExtractKey, m_request.folder);
    emit taskFinished();
}

void FrmRestaura::stopWorker()
{
    Q_ASSERT(onOwnerThread(this));
    if (!m_worker)
        return;
    // The cancel flag asks the restorer to stop early, and disconnecting keeps a queued finished
    // signal from reaching finishTask on a window that is closing.
    m_cancelAsked = true;
    m_worker->disconnect(this);
    // This blocks until the restorer returns, which depends on how often it checks
    // cancelRequested.
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
}

void FrmRestaura::done(int result)
{
    stopWorker();
    // The report view mode and the column widths are stored in the layout section each time the
    // window closes.
    m_settings.setValue(layoutApplication(), kLayoutSection, QStringLiteral("view"), kReportView);
    storeColumnWidths(m_list->header(), m_settings, kLayoutSection);
    // The window is put back in the no-archive state before the dialog closes.
    m_reader.close();
    m_archivePath.clear();
    m_state = State::NoArchive;
    DrawGRID();
    updateButtons();
    QDialog::done(result);
}

} // namespace mirtavel::gui
