/*
 * Tests for the FrmLOGView log window. Each test writes logs with LogMe under a fixed clock and a
 * chosen language, then opens them with ViewMyLOG; the load runs in the background and ends with
 * logLoaded, which view() waits for. Init rebuilds the temporary folder, the settings store, the
 * scripted dialogs and the PDF printer choice for each test. The window is built lazily on first
 * use and destroyed in cleanup after the unexpected-dialog check. The checks cover rows and icons,
 * appending, closing mid-read, clearing, printing, sorting, column widths and malformed files.
 */
#include "ExternalTool.h"
#include "PdfPrinterChoice.h"
#include "Screenshots.h"
#include "ScriptedDialogs.h"
#include "TestFiles.h"
#include "core/log/LogMe.h"
#include "core/settings/SettingsStore.h"
#include "core/text/Texts.h"
#include "gui/log/FrmLOGView.h"
#include "gui/log/LogEntryModel.h"
#include "gui/widgets/BackgroundTasks.h"
#include "gui/widgets/WindowLayout.h"

#include <QAction>
#include <QHeaderView>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using namespace mirtavel;
using namespace mirtavel::gui;
using namespace Qt::StringLiterals;

namespace {

// One entry to write: its log type, its message, and the time the clock is set to before it is
// written.
struct Written
{
    int logType;
    QString message;
    QDateTime when;
};

// Base time for entries; tests reach other times by adding seconds to it.
const QDateTime kMorning(QDate(2026, 3, 9), QTime(14, 5, 0));

// The rows as shown, top to bottom: icon key, message, date.
QList<QStringList> shownRows(const QTreeView* list)
{
    // Reads through the view's own model, so the order is the one the view shows after any sort.
    QList<QStringList> rows;
    const QAbstractItemModel* model = list->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex message = model->index(row, LogEntryModel::MessageColumn);
        rows << QStringList{message.data(LogEntryModel::IconKeyRole).toString(),
                            message.data().toString(),
                            model->index(row, LogEntryModel::DateColumn).data().toString()};
    }
    return rows;
}

void clickHeader(QTreeView* list, int column)
{
    QHeaderView* header = list->header();
    // Clicks 4 pixels inside the left edge of the column's section, halfway down the header, so
    // the click lands on that column.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 4, header->height() / 2));
}

} // namespace

class TestLogViewer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_store;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<PdfPrinterChoice> m_printer;
    BackgroundTasks m_tasks;
    std::unique_ptr<FrmLOGView> m_window;

    QString logPath(const QString& job = u"Daily"_s) const
    {
        // The job name plus ".LOG" inside the temporary folder; writeLog with the same job name
        // writes to this path.
        return m_dir.filePath(job + u".LOG"_s);
    }

    // Writes entries through the program's own log writer, in a language.
    void writeLog(const QString& job, std::int16_t language, const QList<Written>& entries)
    {
        // The default language is swapped only while writing and then restored, so the viewing
        // language is set separately.
        const std::int16_t before = defaultLang();
        setDefaultLang(language);
        FixedClock clock(kMorning);
        LogMe log(m_dir.path(), clock);
        // The level is set to 2 before any write, and every SaveToLog call must succeed.
        log.LOGLevelAtual = 2;
        for (const Written& entry : entries) {
            // Set before each write, so the entry's own time becomes its stamp.
            clock.set(entry.when);
            QVERIFY(log.SaveToLog(entry.message, job, entry.logType));
        }
        setDefaultLang(before);
    }

    FrmLOGView& window()
    {
        // Built on first use from the objects init prepared; after m_window is reset, the next
        // call builds a new window.
        if (!m_window)
            m_window = std::make_unique<FrmLOGView>(m_dialogs, *m_store, *m_printer, m_tasks);
        return *m_window;
    }
    // Asks for a log and waits until its rows are on screen.
    bool view(const QString& path)
    {
        // The spy exists before ViewMyLOG is called, so a logLoaded emitted during the call is not
        // missed.
        QSignalSpy loaded(&window(), &FrmLOGView::logLoaded);
        if (!window().ViewMyLOG(path))
            return false;
        // Waits up to 60 s, and also requires that loading has ended.
        return loaded.wait(60000) && !window().isLoading();
    }
    QTreeView* list() { return window().findChild<QTreeView*>(u"lvLOG"_s); }
    QAction* action(const QString& name) { return window().findChild<QAction*>(name); }

private slots:
    void init()
    {
        // Removing and then recreating the folder gives each test no logs and no settings from
        // earlier tests.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        m_store = std::make_unique<SettingsStore>(m_dir.filePath(u"config"_s));
        // Fresh dialogs, with no queued answers and no recorded questions.
        m_dialogs = ScriptedDialogs();
        m_printer = std::make_unique<PdfPrinterChoice>(m_dir.filePath(u"printed.pdf"_s));
        setDefaultLang(kEnglish);
    }
    void cleanup()
    {
        QVERIFY2(m_dialogs.unexpected.isEmpty(), qPrintable(m_dialogs.unexpected.join(u'\n')));
        m_window.reset();
    }

    // Errors and warnings keep their icons whichever language wrote the log
    // and whichever is in force when it is read.
    void rowsAndIcons_data()
    {
        QTest::addColumn<int>("writtenIn");
        QTest::addColumn<int>("viewedIn");
        QTest::newRow("pt read in pt") << int(kPortuguese) << int(kPortuguese);
        QTest::newRow("en read in en") << int(kEnglish) << int(kEnglish);
        QTest::newRow("pt read after switching to en") << int(kPortuguese) << int(kEnglish);
        QTest::newRow("en read after switching to pt") << int(kEnglish) << int(kPortuguese);
    }
    // An icon key follows the entry's type, not the language of its text. A trailing newline is
    // dropped, and a two-line message shows only its first line. Screenshots are saved only for
    // rows where both languages match.
    void rowsAndIcons()
    {
        QFETCH(int, writtenIn);
        QFETCH(int, viewedIn);
        writeLog(u"Daily"_s, std::int16_t(writtenIn),
                 {{kLogError, u"Disco cheio"_s, kMorning},
                  {kLogWarning, u"Ignorando /home/u/a.doc = Permission denied\n"_s, kMorning},
                  {kLogInformation, u"BackUp terminou."_s, kMorning.addSecs(61)},
                  {kLogInformation, u"first line\nsecond line"_s, kMorning.addSecs(61)}});
        // The language changes after writing and before viewing.
        setDefaultLang(std::int16_t(viewedIn));

        QVERIFY(view(logPath()));
        QVERIFY(window().isVisible());
        QCOMPARE(window().windowTitle(), logPath());
        const QList<QStringList> expected = {
            {u"erro"_s, u"Disco cheio"_s, u"09/03/2026 14:05:00"_s},
            {u"warn"_s, u"Ignorando /home/u/a.doc = Permission denied"_s, u"09/03/2026 14:05:00"_s},
            {u"info"_s, u"BackUp terminou."_s, u"09/03/2026 14:06:01"_s},
            {u"info"_s, u"first line"_s, u"09/03/2026 14:06:01"_s}};
        QCOMPARE(shownRows(list()), expected);
        QCOMPARE(action(u"MnuPrint"_s)->text(), ResText(287));
        QCOMPARE(action(u"MnuClear"_s)->text(), ResText(288));
        QCOMPARE(action(u"MnuFechar"_s)->text(), ResText(285));
        if (writtenIn == viewedIn)
            QVERIFY(saveScreenshot(&window(),
                                   viewedIn == kEnglish ? u"log-viewer-en"_s : u"log-viewer-pt"_s));
    }

    void secondLogIsAppended()
    {
        writeLog(u"Daily"_s, kEnglish, {{kLogInformation, u"one"_s, kMorning}});
        writeLog(u"Weekly"_s, kEnglish,
                 {{kLogError, u"two"_s, kMorning}, {kLogInformation, u"three"_s, kMorning}});
        QVERIFY(view(logPath(u"Daily"_s)));
        QVERIFY(view(logPath(u"Weekly"_s)));
        // Viewing a second log adds its rows to the first: one row plus two makes 3, and the title
        // and shownPath follow the latest log.
        QCOMPARE(list()->model()->rowCount(), 3);
        QCOMPARE(window().windowTitle(), logPath(u"Weekly"_s));
        QCOMPARE(window().shownPath(), logPath(u"Weekly"_s));
    }

    // The window closed while its log is read: the reading ends on its own
    // and nothing calls back into the closed window.
    void closingWhileALogIsRead()
    {
        writeLog(u"Daily"_s, kEnglish, {{kLogInformation, u"one"_s, kMorning}});
        QVERIFY(window().ViewMyLOG(logPath(u"Daily"_s)));
        QVERIFY(window().isLoading());
        m_window.reset();
        // m_tasks outlives the window, so the pending read can be finished after the window is
        // gone.
        QVERIFY(m_tasks.finish(BackgroundTasks::kQuitBound));
        QCoreApplication::processEvents();
    }

    void missingOrUnreadableLog()
    {
        // A missing file: ViewMyLOG fails, no window is shown, and nothing is asked.
        QVERIFY(!view(logPath(u"Nothing"_s)));
        QVERIFY(!window().isVisible());
        QVERIFY(m_dialogs.asked.empty());

        // A folder named like a log cannot be read: one Ok-only message starting with
        // ResText(284), the path and a CR-LF.
        const QString folder = m_dir.filePath(u"Folder.LOG"_s);
        QVERIFY(QDir().mkpath(folder));
        m_dialogs.answers.push_back(QMessageBox::Ok);
        QVERIFY(!view(folder));
        QVERIFY(!window().isVisible());
        QCOMPARE(m_dialogs.asked.size(), size_t(1));
        QVERIFY(m_dialogs.asked.front().text.startsWith(ResText(284) + folder + u"\r\n"_s));
        QCOMPARE(m_dialogs.asked.front().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }

    void clearAsksThenDeletesKeepingRows_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("menu, yes") << false << QMessageBox::Yes;
        QTest::newRow("menu, no") << false << QMessageBox::No;
        QTest::newRow("Delete key, yes") << true << QMessageBox::Yes;
        QTest::newRow("Delete key, no") << true << QMessageBox::No;
    }
    // Both ways in ask one Yes/No question with ResText(289). The file is deleted only on Yes, and
    // the row stays shown either way.
    void clearAsksThenDeletesKeepingRows()
    {
        QFETCH(bool, byKey);
        QFETCH(QMessageBox::StandardButton, answer);
        writeLog(u"Daily"_s, kEnglish, {{kLogError, u"one"_s, kMorning}});
        QVERIFY(view(logPath()));
        m_dialogs.answers.push_back(answer);
        if (byKey) {
            list()->setFocus();
            QTest::keyClick(list(), Qt::Key_Delete);
        } else {
            action(u"MnuClear"_s)->trigger();
        }
        QCOMPARE(m_dialogs.askedTexts(), QStringList{ResText(289)});
        QCOMPARE(m_dialogs.asked.front().icon, QMessageBox::Question);
        QCOMPARE(m_dialogs.asked.front().buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(QFile::exists(logPath()), answer != QMessageBox::Yes);
        QCOMPARE(list()->model()->rowCount(), 1);
        QVERIFY(window().isVisible());
    }

    void printsTheFileThenSaysWhenItIsGone()
    {
        // The test needs the external PDF-to-text tool to read back what was printed.
        QVERIFY(haveTool(u"pdftotext"_s));
        writeLog(u"Daily"_s, kPortuguese,
                 {{kLogError, u"Não foi possível criar o arquivo ZIP."_s, kMorning},
                  {kLogInformation, u"Iniciando trabalho de backup."_s, kMorning}});
        QVERIFY(view(logPath()));
        action(u"MnuPrint"_s)->trigger();
        // The printer choice was asked exactly once for this print.
        QCOMPARE(m_printer->asked, 1);
        const ToolResult text = runTool(u"pdftotext"_s, {m_dir.filePath(u"printed.pdf"_s), u"-"_s});
        QCOMPARE(text.exitCode, 0);
        // Text taken back from a PDF keeps the words, not the runs of blanks.
        const QString printed = text.output.simplified();
        for (const QString& expected :
             {u"Este é o arquivo de LOG do Mirtavel"_s,
              u"09/03/2026 14:05:00 >>> Erro: >Não foi possível criar o arquivo ZIP."_s,
              u"09/03/2026 14:05:00 >>> Informação: >Iniciando trabalho de backup."_s, u"*** "_s,
              u" *** "_s + logPath()})
            QVERIFY2(printed.contains(expected), qPrintable(expected + u"\n"_s + text.output));

        // Yes clears the log. The second print then never reaches the printer and shows a message
        // naming the missing file, in English because init made English the default.
        m_dialogs.answers = {QMessageBox::Yes, QMessageBox::Ok};
        action(u"MnuClear"_s)->trigger();
        action(u"MnuPrint"_s)->trigger();
        QCOMPARE(m_printer->asked, 1);
        QCOMPARE(m_dialogs.askedTexts().last(), u"Cannot open the file: "_s + logPath());
    }

    // Dates sort in time order, whatever the month; equal dates keep file order.
    void sortsByColumn()
    {
        // As day-first text the January entry would sort before the other two; in time it comes
        // last, which the first date click shows.
        writeLog(u"Daily"_s, kEnglish,
                 {{kLogInformation, u"b february"_s, QDateTime(QDate(2026, 2, 15), QTime(9, 0))},
                  {kLogInformation, u"C march"_s, QDateTime(QDate(2026, 3, 3), QTime(9, 0))},
                  {kLogInformation, u"a january"_s, QDateTime(QDate(2027, 1, 20), QTime(9, 0))}});
        QVERIFY(view(logPath()));
        const auto messages = [this] {
            QStringList shown;
            for (const QStringList& row : shownRows(list()))
                shown << row.at(1);
            return shown;
        };
        clickHeader(list(), LogEntryModel::DateColumn);
        QCOMPARE(messages(), (QStringList{u"b february"_s, u"C march"_s, u"a january"_s}));
        clickHeader(list(), LogEntryModel::DateColumn);
        QCOMPARE(messages(), (QStringList{u"a january"_s, u"C march"_s, u"b february"_s}));
        // Message order ignores case: "a", "b", then "C".
        clickHeader(list(), LogEntryModel::MessageColumn);
        QCOMPARE(messages(), (QStringList{u"a january"_s, u"b february"_s, u"C march"_s}));

        // Rows of a second log take their place in the order chosen.
        writeLog(u"Weekly"_s, kEnglish, {{kLogInformation, u"B2"_s, kMorning}});
        // Under the message sort, "B2" from the second log lands between "b february" and "C
        // march".
        QVERIFY(view(logPath(u"Weekly"_s)));
        QCOMPARE(messages(), (QStringList{u"a january"_s, u"b february"_s, u"B2"_s, u"C march"_s}));
    }

    // Widths are stored in twips under colw1 of lastLOG; a missing or non-numeric value lets the
    // message column fill the rest of the view.
    void columnWidths_data()
    {
        QTest::addColumn<QString>("storedMessage");
        QTest::addColumn<int>("expectedTwips"); // 0: the message takes the rest
        QTest::newRow("no stored width") << QString() << 0;
        QTest::newRow("stored width") << u"2880"_s << 2880;
        QTest::newRow("stored width not a number") << u"wide"_s << 0;
    }
    void columnWidths()
    {
        QFETCH(QString, storedMessage);
        QFETCH(int, expectedTwips);
        if (!storedMessage.isEmpty())
            m_store->setValue(layoutApplication(), u"lastLOG"_s, u"colw1"_s, storedMessage);
        writeLog(u"Daily"_s, kEnglish, {{kLogError, u"one"_s, kMorning}});
        QVERIFY(view(logPath()));
        QHeaderView* header = list()->header();
        if (expectedTwips > 0)
            QCOMPARE(header->sectionSize(0), twipsToPixels(expectedTwips, list()));
        else
            QCOMPARE(header->sectionSize(0) + header->sectionSize(1), list()->viewport()->width());
        // Whatever is stored, the date column is wider than a full timestamp.
        QVERIFY(header->sectionSize(1) >
                list()->fontMetrics().horizontalAdvance(u"00/00/0000 00:00:00"_s));
    }

    // Whatever the file holds, it shows what it can and the window stays usable.
    void oddFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("empty") << QByteArray() << QStringList();
        QTest::newRow("not a log")
            << QByteArray("\x00\xff\x89PNG\r\n\x1a\n>>\x00>", 13) << QStringList();
        // A marker with no level still yields its message.
        QTest::newRow("marker without level")
            << QByteArray("09/03/2026 14:05:00         >>>no level here\r\n")
            << QStringList{u"no level here"_s};
        // The last line has no line end and its bytes are Windows-1252, yet it is read and
        // decoded.
        QTest::newRow("no line end, Windows-1252")
            << QByteArray("x>>>  Atenção: >Arquivo \xe9 aqui").replace("ção", "\xe7\xe3o")
            << QStringList{u"Arquivo é aqui"_s};
    }
    void oddFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, messages);
        // Raw bytes are written, and view must still succeed, even for an empty file.
        QVERIFY(writeTestFile(logPath(), bytes));
        QVERIFY(view(logPath()));
        QStringList shown;
        for (const QStringList& row : shownRows(list()))
            shown << row.at(1);
        QCOMPARE(shown, messages);
    }
};

QTEST_MAIN(TestLogViewer)
#include "tst_logviewer.moc"
