/*
 * Shows a job's log in a list. ViewMyLOG checks the file and queues its path. loadNext reads one
 * queued log at a time, on a worker through BackgroundTasks when it can or inline when it cannot.
 * appendRows feeds the entries into LogEntryModel in batches across event-loop turns and emits
 * logLoaded once the queue is empty. Printing reads the file afresh rather than the rows on
 * screen. Clearing deletes the file after a confirmation.
 */
#include "gui/log/FrmLOGView.h"

#include "core/settings/SettingsStore.h"
#include "core/text/TextCodec.h"
#include "core/text/Texts.h"
#include "gui/log/LogEntryModel.h"
#include "gui/log/PrinterChoice.h"
#include "gui/widgets/BackgroundTasks.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/ReportList.h"
#include "gui/widgets/WindowLayout.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDateTime>
#include <QFile>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPrinter>
#include <QTextDocument>
#include <QTimer>

namespace mirtavel::gui {

namespace {

const QString kLayoutSection = QStringLiteral("lastLOG");
// Design widths in twips for the message and date columns, in the model's column order, handed to
// applyColumnWidths.
const QList<int> kDesignTwips = {7000, 1500};
// The widest date and time a log holds, to keep the date column readable.
const QString kDateSample = QStringLiteral("00/00/0000 00:00:00");

// Restores the cursor on every way out of the scope that holds it, early returns included.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Rows handed to the list in one turn of the event loop, so that a huge log
// fills in while the window still answers.
constexpr std::size_t kRowsPerTurn = 50000;

} // namespace

FrmLOGView::FrmLOGView(Dialogs& dialogs, const SettingsStore& settings, PrinterChoice& printers,
                       BackgroundTasks& tasks, QWidget* parent)
    : QMainWindow(parent), m_dialogs(dialogs), m_settings(settings), m_printers(printers),
      m_tasks(tasks)
{
    setObjectName(QStringLiteral("FrmLOGView"));
    // The normal size is set before maximising, so restoring the window lands on 960 by 600.
    resize(960, 600); // the size it takes back from maximised
    setWindowState(Qt::WindowMaximized);

    m_model = new LogEntryModel(this);
    m_list = new ReportList(m_model, LogEntryModel::SortRole, this);
    m_list->setObjectName(QStringLiteral("lvLOG"));
    // The last section is the date column; DrawLog decides instead whether the message column
    // stretches.
    m_list->header()->setStretchLastSection(false);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(m_list);
    setCentralWidget(central);

    // Routes the list's key events through eventFilter so that Delete can clear the log.
    m_list->installEventFilter(this);

    buildMenus();
    // Sets up the columns before any log is loaded.
    DrawLog();
}

void FrmLOGView::buildMenus()
{
    QMenu* logMenu = menuBar()->addMenu(QStringLiteral("&LOG"));
    m_print = logMenu->addAction(QString(), this, &FrmLOGView::printLog);
    m_print->setObjectName(QStringLiteral("MnuPrint"));
    m_print->setShortcut(QKeySequence::Print);
    logMenu->addSeparator();
    m_clear = logMenu->addAction(QString(), this, &FrmLOGView::clearLog);
    m_clear->setObjectName(QStringLiteral("MnuClear"));
    m_close = menuBar()->addAction(QString(), this, &QWidget::close);
    m_close->setObjectName(QStringLiteral("MnuFechar"));
    loadCaptions();
}

void FrmLOGView::loadCaptions()
{
    m_list->setAccessibleName(textOrEmpty(408));
    m_print->setText(textOrEmpty(287));
    m_clear->setText(textOrEmpty(288));
    m_close->setText(textOrEmpty(285));
    // The headings come from the model, which reads them in the language in force.
    emit m_model->headerDataChanged(Qt::Horizontal, 0, m_model->columnCount() - 1);
}

void FrmLOGView::DrawLog()
{
    m_model->clear();
    QHeaderView* header = m_list->header();
    // One flag per column, indexed by the model's column numbers; true where a stored width was
    // applied.
    const QList<bool> stored = applyColumnWidths(header, kDesignTwips, &m_settings, kLayoutSection);
    // Without widths of the user's, the date fits and the message takes the
    // rest of the list: messages are what the log is read for.
    if (!stored.at(LogEntryModel::DateColumn)) {
        const QFontMetrics metrics = m_list->fontMetrics();
        // The sample's width plus two average characters plus both header margins. For example,
        // 120 + 2×7 + 2×4 = 142 px; the section only ever grows to this, never shrinks.
        const int needed =
            metrics.horizontalAdvance(kDateSample) + 2 * metrics.averageCharWidth() +
            2 * m_list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, m_list);
        header->resizeSection(LogEntryModel::DateColumn,
                              std::max(header->sectionSize(LogEntryModel::DateColumn), needed));
    }
    // The message column stretches only when the user has no stored width for it; otherwise its
    // width stays as stored.
    header->setSectionResizeMode(LogEntryModel::MessageColumn,
                                 stored.at(LogEntryModel::MessageColumn) ? QHeaderView::Interactive
                                                                         : QHeaderView::Stretch);
}

// Returning true consumes the release. Auto-repeated releases are skipped, so holding Delete asks
// only once.
bool FrmLOGView::eventFilter(QObject* watched, QEvent* event)
{
    // The Delete key clears the log when it is let go in the list.
    if (watched == m_list && event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
        !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
        clearLog();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Adds a single row directly, outside the queued loading path.
void FrmLOGView::AdLOG(const QString& dateTime, const QString& message, const QString& level)
{
    m_model->append(dateTime, message, levelOfText(level));
}

bool FrmLOGView::ViewMyLOG(const QString& path)
{
    // The path is recorded before the checks, so print and clear act on it even when false is
    // returned.
    m_path = path;
    QFile probe(path);
    if (!probe.exists()) {
        QApplication::beep();
        return false;
    }
    if (!probe.open(QIODevice::ReadOnly)) {
        m_dialogs.message(this, QMessageBox::Warning, windowTitle(),
                          textOrEmpty(284) + path + QStringLiteral("\r\n") + probe.errorString(),
                          QMessageBox::Ok);
        return false;
    }
    // Opening only proves the file is readable; the entries are read later by loadNext.
    probe.close();
    setWindowTitle(path);
    show();
    raise();
    activateWindow();
    // The path is queued; if a log is already being read, loadNext returns at once and this one
    // waits until the current log's rows are in.
    m_pending << path;
    loadNext();
    return true;
}

void FrmLOGView::loadNext()
{
    if (m_reading || m_pending.isEmpty())
        return;
    setCursor(Qt::BusyCursor);
    const QString path = m_pending.takeFirst();
    // Shared, so the worker and the completion callback both hold the result whatever order they
    // finish in.
    auto read = std::make_shared<LogReadResult>();
    // start returns whether the read went to a worker; m_reading stays true until the completion
    // callback clears it.
    m_reading = m_tasks.start(
        this, [path, read](std::stop_token) { *read = readLogFile(path); },
        [this, read] {
            m_reading = false;
            appendRows(read, 0);
        });
    // With no worker available, the file is read on this thread and its rows are appended the same
    // way.
    if (!m_reading) // read here, the window waiting
        appendRows(std::make_shared<LogReadResult>(readLogFile(path)), 0);
}

// Appends at most kRowsPerTurn entries, then reschedules itself with a zero timer. For example,
// 120000 entries arrive as 0–50000, 50000–100000 and 100000–120000 over three turns.
void FrmLOGView::appendRows(std::shared_ptr<LogReadResult> read, std::size_t from)
{
    const std::vector<LogEntry>& entries = read->entries;
    const std::size_t to = std::min(entries.size(), from + kRowsPerTurn);
    m_model->append(entries.begin() + std::ptrdiff_t(from), entries.begin() + std::ptrdiff_t(to));
    if (to < entries.size()) {
        QTimer::singleShot(0, this, [this, read, to] { appendRows(read, to); });
        return;
    }
    // The busy cursor and logLoaded wait for the last queued log, so the signal fires once per
    // batch of requests.
    if (m_pending.isEmpty()) {
        unsetCursor();
        emit logLoaded();
    }
    // Starts the next queued log, if any.
    loadNext();
}

void FrmLOGView::printLog()
{
    if (m_path.isEmpty())
        return;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_dialogs.message(this, QMessageBox::Warning, windowTitle(), textOrEmpty(284) + m_path,
                          QMessageBox::Ok);
        return;
    }
    // The file is decoded as Windows-1252, and the printer is only chosen after a successful read.
    QString printed = decodeWindows1252(file.readAll());
    file.close();
    std::unique_ptr<QPrinter> printer = m_printers.choose(this);
    if (!printer)
        return;

    WaitCursor busy;
    // Line breaks are turned into single newlines before the document is built from plain text.
    printed.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Makes sure the footer starts on its own line, even when the file lacks a final newline.
    if (!printed.endsWith(QLatin1Char('\n')))
        printed += QLatin1Char('\n');
    // The footer holds the print time in the system locale's short format, then the log's path.
    printed += QStringLiteral("*** ") +
               QLocale::system().toString(QDateTime::currentDateTime(), QLocale::ShortFormat) +
               QStringLiteral(" ***\n") + m_path + QLatin1Char('\n');
    QTextDocument document;
    document.setDefaultFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    document.setPlainText(printed);
    document.print(printer.get());
}

void FrmLOGView::clearLog()
{
    if (m_path.isEmpty())
        return;
    // No is the default button, so Enter alone never deletes.
    const QMessageBox::StandardButton answer =
        m_dialogs.message(this, QMessageBox::Question, windowTitle(), textOrEmpty(289),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // Only the file is removed; the rows on screen stay until the list is redrawn.
    QFile::remove(m_path);
}

} // namespace mirtavel::gui
