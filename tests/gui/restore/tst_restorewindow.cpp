/*
 * Drives the restore window, FrmRestaura, through ZIP archives made with the program's own writer:
 * opening and listing them, extracting everything or chosen entries, restoring to the original
 * place, testing, cancelling, passwords, unreadable files, sorting and the saved layout. Before
 * each test, init empties the temporary folder and makes a new settings store and a new
 * ScriptedDialogs, whose queues of files, folders, passwords and answers reply to the window's
 * questions in order. window() builds and shows the window on first use with the restorer chosen
 * at that moment, and control() finds its widgets by object name. cleanup destroys the window and
 * fails the test if ScriptedDialogs recorded anything as unexpected.
 */
#include "Screenshots.h"
#include "ScriptedDialogs.h"
#include "TestFiles.h"
#include "ZipFixtures.h"
#include "core/engines/zip/ZipArchiveWriter.h"
#include "core/jobs/JobFile.h"
#include "core/settings/SettingsStore.h"
#include "core/text/FormatSize.h"
#include "core/text/Texts.h"
#include "gui/restore/ArchiveEntryModel.h"
#include "gui/restore/FrmRestaura.h"
#include "gui/widgets/WindowLayout.h"

#include <QDirIterator>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QTreeView>

using namespace mirtavel;
using namespace mirtavel::gui;
using namespace Qt::StringLiterals;

namespace {

QByteArray contentFor(int seed, int size)
{
    // Each byte is taken from a 14-character pattern at (i * 7 + seed) % 14; since two steps of 7
    // make 14, a seed alternates just two characters, so seed 0 gives "ahah…" and seed 3 gives
    // "d1d1…", and the tests can rebuild any entry's content to compare.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = "abcdefgh 0123\n"[(i * 7 + seed) % 14];
    return bytes;
}

// Holds the work until the window asks it to stop.
RestoreResult heldUntilCancelled(const RestoreRequest&, const RestoreHooks& hooks)
{
    // Reports progress once so the window has something to show, then polls every millisecond
    // until the window asks to cancel, and returns a result marked cancelled.
    hooks.progress(RestoreProgress{0, 4, 1, 4});
    while (!hooks.cancelRequested())
        QThread::msleep(1);
    RestoreResult result;
    result.cancelled = true;
    result.errorText = u"cancelled"_s;
    return result;
}

// One archive entry: its name inside the archive and how many bytes of content to write for it.
struct Source
{
    QString entry;
    int size;
};

// Entries as the ZIP engine names them: two files of the same name in
// different folders, an empty file.
const QList<Source> kSources = {{u"Root/home/u/a.txt"_s, 5000},
                                {u"Root/home/u/docs/b.doc"_s, 1536},
                                {u"Root/home/u/empty"_s, 0},
                                {u"Root/srv/a.txt"_s, 1536}};

} // namespace

class TestRestoreWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_store;
    ScriptedDialogs m_dialogs;
    // Passed to the window only when window() first builds it, so a test must set it before its
    // first window() call; init puts back restoreWithCore.
    FrmRestaura::Restorer m_restorer = FrmRestaura::restoreWithCore;
    // Built by window() on first use; resetting it makes the next call build a new window on the
    // same store and program folder.
    std::unique_ptr<FrmRestaura> m_window;

    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    QString programFolder() const { return path(u"home"_s); }

    // An archive written by the ZIP engine's writer.
    QString makeBackup(const QString& name, const QString& password = {}, int level = kZipNormal)
    {
        // Writes each source under src/ with its own content and orders it into the archive under
        // its entry name, then compresses with the given password and level; any nonzero result
        // from the writer gives an empty path, which callers check.
        const QString archive = path(name);
        QDir().mkpath(QFileInfo(archive).absolutePath());
        ZipArchiveWriter writer;
        if (writer.create(archive) != 0)
            return {};
        for (int i = 0; i < kSources.size(); ++i) {
            const QString source = path(u"src/"_s + kSources.at(i).entry);
            writeTestFile(source, contentFor(i, kSources.at(i).size));
            if (writer.orderFile(source, kSources.at(i).entry) != 0)
                return {};
        }
        if (writer.compress(password, level, QString()) != 0 || writer.close() != 0)
            return {};
        return archive;
    }

    FrmRestaura& window()
    {
        // Built with the current restorer and shown, so visibility checks on its controls mean
        // something.
        if (!m_window) {
            m_window =
                std::make_unique<FrmRestaura>(m_dialogs, *m_store, programFolder(),
                                              JobFiles(programFolder()), nullptr, m_restorer);
            m_window->show();
        }
        return *m_window;
    }
    template <typename T = QPushButton> T* control(const QString& name)
    {
        // A missing control stops the whole run through qFatal instead of handing back a null
        // pointer.
        T* found = window().findChild<T*>(name);
        if (!found)
            qFatal("no control %s", qPrintable(name));
        return found;
    }
    QTreeView* list() { return control<QTreeView>(u"ListView1"_s); }
    QString panel(int number) { return control<QLabel>(u"Panel%1"_s.arg(number))->text(); }

    // Reads the model the view shows, so the rows come in the order the view currently sorts them.
    QList<QStringList> shownRows()
    {
        QList<QStringList> rows;
        const QAbstractItemModel* model = list()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < model->columnCount(); ++column)
                cells << model->index(row, column).data().toString();
            rows << cells;
        }
        return rows;
    }

    // Open, Extract, Extract selected, Test, Close archive.
    QList<bool> buttonStates()
    {
        return {control<QToolButton>(u"Command1"_s)->isEnabled(),
                control(u"Command2"_s)->isEnabled(),
                control(u"CommandExtractSelected"_s)->isEnabled(),
                control(u"CommandTest"_s)->isEnabled(), control(u"Command3"_s)->isEnabled()};
    }

    void openByDialog(const QString& archive)
    {
        // The path is queued before the click, because the window asks for a file while handling
        // it; tests check the opened archive right after this returns.
        m_dialogs.files.push_back(archive);
        QTest::mouseClick(control<QToolButton>(u"Command1"_s), Qt::LeftButton);
    }

    // Presses a button that starts work and waits until its outcome is shown.
    bool pressAndWait(const QString& button)
    {
        // The spy is made before the click so a quick finish is not missed; a press that starts no
        // work returns false without waiting.
        QSignalSpy finished(&window(), &FrmRestaura::taskFinished);
        QTest::mouseClick(control(button), Qt::LeftButton);
        return window().isWorking() && finished.wait(60000);
    }

    // An extraction that runs until the window stops it.
    void startHeldExtraction()
    {
        // Set before openByDialog first calls window(), so the new window takes the held restorer
        // and keeps working until cancelled.
        m_restorer = heldUntilCancelled;
        openByDialog(makeBackup(u"backup.zip"_s));
        m_dialogs.folders.push_back(path(u"out"_s));
        QTest::mouseClick(control(u"Command2"_s), Qt::LeftButton);
        QVERIFY(window().isWorking());
    }

    QStringList filesBelow(const QString& folder) const
    {
        QStringList found;
        // Hidden files count too; paths are made relative to the folder and sorted, and a missing
        // folder gives an empty list.
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(folder).relativeFilePath(it.next());
        found.sort();
        return found;
    }

private slots:
    void init()
    {
        // Empties what the last test left, then makes the program folder, a new settings store,
        // fresh scripted dialogs and the default restorer again.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(programFolder());
        m_store = std::make_unique<SettingsStore>(path(u"config"_s));
        m_dialogs = ScriptedDialogs();
        m_restorer = FrmRestaura::restoreWithCore;
        setDefaultLang(kEnglish);
    }
    void cleanup()
    {
        // The window goes before the check, so the check also covers what happens while it is
        // destroyed.
        m_window.reset();
        QVERIFY2(m_dialogs.unexpected.isEmpty(), qPrintable(m_dialogs.unexpected.join(u'\n')));
    }

    void opensAnArchive()
    {
        const QString archive = makeBackup(u"backup.zip"_s);
        QVERIFY(!archive.isEmpty());
        QCOMPARE(window().windowTitle(), ResText(299));
        // Before any archive is open, only Open is enabled.
        QCOMPARE(buttonStates(), (QList<bool>{true, false, false, false, false}));
        QCOMPARE(control(u"Command4"_s)->text(), u"E&xit"_s);

        openByDialog(archive);
        // With no archive opened before, the first file dialog starts in the home folder.
        QCOMPARE(m_dialogs.startFolders, QStringList{QDir::homePath()});
        QCOMPARE(window().archivePath(), archive);
        // Columns are name, size, extension and folder; 1536 bytes shows as 2 KB, 0 as 0 Bytes,
        // and a name without a dot has no extension.
        QCOMPARE(shownRows(),
                 (QList<QStringList>{{u"a.txt"_s, FormatSize(5000), u"txt"_s, u"Root/home/u"_s},
                                     {u"b.doc"_s, u"2 KB"_s, u"doc"_s, u"Root/home/u/docs"_s},
                                     {u"empty"_s, u"0 Bytes"_s, QString(), u"Root/home/u"_s},
                                     {u"a.txt"_s, u"2 KB"_s, u"txt"_s, u"Root/srv"_s}}));
        QCOMPARE(panel(1), archive);
        QCOMPARE(panel(2), u"4 files"_s);
        QCOMPARE(panel(3), FormatSize(QFileInfo(archive).size()));
        QCOMPARE(buttonStates(), (QList<bool>{false, true, false, true, true}));
        // Selecting a row is what enables Extract selected.
        list()->selectionModel()->select(list()->model()->index(1, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(buttonStates(), (QList<bool>{false, true, true, true, true}));
        QVERIFY(saveScreenshot(&window(), u"restore-window"_s));

        // Close archive empties the list and the three panels and returns to the starting buttons.
        QTest::mouseClick(control(u"Command3"_s), Qt::LeftButton);
        QVERIFY(window().archivePath().isEmpty());
        QCOMPARE(list()->model()->rowCount(), 0);
        QCOMPARE(panel(1) + panel(2) + panel(3), QString());
        QCOMPARE(buttonStates(), (QList<bool>{true, false, false, false, false}));
    }

    void offersJobArchivesAndStartsInTheLastFolder()
    {
        const QString archive = makeBackup(u"dest/Nightly.ZIP"_s);
        QVERIFY(!archive.isEmpty());
        BackUpJob job;
        job.Nome = u"Nightly"_s;
        // Only the job with Tipo 1 should be offered under Open; the copy job with Tipo 0, saved
        // next, must not be.
        job.Tipo = 1;
        job.Destino = archive;
        QVERIFY(!JobFiles(programFolder()).SaveBK(job.Nome, job));
        BackUpJob copyJob = job;
        copyJob.Nome = u"Copy"_s;
        copyJob.Tipo = 0;
        copyJob.Destino = path(u"dest"_s);
        QVERIFY(!JobFiles(programFolder()).SaveBK(copyJob.Nome, copyJob));

        QMenu* menu = control<QToolButton>(u"Command1"_s)->menu();
        QVERIFY(menu);
        QList<QAction*> offered;
        // Separators are skipped so only archive entries are counted.
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                offered << action;
        }
        QCOMPARE(offered.size(), 1);
        QCOMPARE(offered.front()->toolTip(), archive);
        // The entry text starts with the job name and the archive's file name, while the tool tip
        // holds the full path.
        QVERIFY(offered.front()->text().startsWith(u"Nightly: Nightly.ZIP"_s));
        offered.front()->trigger();
        QCOMPARE(window().archivePath(), archive);
        QCOMPARE(list()->model()->rowCount(), 4);

        // The next file dialog starts where the last archive was, also in a new window.
        m_window.reset();
        // An empty answer to the file dialog opens nothing; the point is where the dialog started.
        m_dialogs.files.push_back(QString());
        QTest::mouseClick(control<QToolButton>(u"Command1"_s), Qt::LeftButton);
        QCOMPARE(m_dialogs.startFolders, QStringList{path(u"dest"_s)});
        QVERIFY(window().archivePath().isEmpty());
    }

    void extractsEverything()
    {
        const QString archive = makeBackup(u"backup.zip"_s);
        openByDialog(archive);
        m_dialogs.folders.push_back(path(u"out"_s));
        // Ok answers the information box that closes the extraction.
        m_dialogs.answers.push_back(QMessageBox::Ok);
        QVERIFY(pressAndWait(u"Command2"_s));
        QCOMPARE(m_dialogs.askedTexts(), QStringList{ResText(302)});
        QCOMPARE(m_dialogs.asked.back().icon, QMessageBox::Information);
        QStringList expected;
        for (int i = 0; i < kSources.size(); ++i) {
            expected << kSources.at(i).entry;
            QCOMPARE(readTestFile(path(u"out/"_s + kSources.at(i).entry)),
                     contentFor(i, kSources.at(i).size));
        }
        expected.sort();
        // Every entry comes out under its full archive path, so the two a.txt files land in
        // separate folders.
        QCOMPARE(filesBelow(path(u"out"_s)), expected);
        // The chosen folder is stored under Files and ExtraiPara in the layout settings, which is
        // where the next picker starts.
        QCOMPARE(m_store->value(layoutApplication(), u"Files"_s, u"ExtraiPara"_s, {}),
                 path(u"out"_s));
        QCOMPARE(panel(1), archive);
        QCOMPARE(window().archivePath(), archive);

        // The archive stays open; the folder picker now starts where the last went.
        m_dialogs.folders.push_back(QString());
        QTest::mouseClick(control(u"Command2"_s), Qt::LeftButton);
        QCOMPARE(m_dialogs.startFolders.mid(1), (QStringList{QDir::homePath(), path(u"out"_s)}));
        QVERIFY(!window().isWorking());
    }

    // Back where the files came from: the user is asked before a file newer
    // than its backup is replaced, and told what came back and what was kept.
    void restoresToTheOriginalPlace()
    {
        const QString home = path(u"original"_s);
        const QStringList names = {u"lost.txt"_s, u"older.txt"_s, u"newer.txt"_s};
        const QString archive = path(u"original.zip"_s);
        ZipArchiveWriter writer;
        QCOMPARE(writer.create(archive), 0);
        for (const QString& name : names) {
            QVERIFY(writeTestFile(home + u'/' + name, "saved " + name.toUtf8()));
            // Entry names are Root followed by the absolute path, the form the ZIP engine writes,
            // which is what lets extraction to the original place put each file back under home.
            QCOMPARE(writer.orderFile(home + u'/' + name, u"Root"_s + home + u'/' + name), 0);
        }
        QCOMPARE(writer.compress(QString(), kZipNormal, QString()), 0);
        QCOMPARE(writer.close(), 0);
        // lost.txt is removed; older.txt and newer.txt get other content and times one hour before
        // and one hour after the saved ones.
        QVERIFY(QFile::remove(home + u"/lost.txt"_s));
        const QDateTime saved = QFileInfo(home + u"/older.txt"_s).lastModified();
        for (const auto& [name, shift] :
             {std::pair{u"older.txt"_s, -3600}, {u"newer.txt"_s, 3600}}) {
            QFile file(home + u'/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("changed");
            file.flush(); // a later write would set the time again
            QVERIFY(file.setFileTime(saved.addSecs(shift), QFileDevice::FileModificationTime));
        }

        openByDialog(archive);
        // Answers are queued in the order asked: No to the question about newer.txt, then Ok to
        // the summary.
        m_dialogs.answers.push_back(QMessageBox::No); // keep the newer file
        m_dialogs.answers.push_back(QMessageBox::Ok);
        QVERIFY(pressAndWait(u"CommandExtractToOriginal"_s));
        // The summary carries three counts, 2, 1 and 0: lost.txt and older.txt came back and
        // newer.txt was kept.
        QCOMPARE(m_dialogs.askedTexts(), (QStringList{ResText(471) + u'\n' + home + u"/newer.txt"_s,
                                                      ResText(472) + u"2\n"_s + ResText(473) +
                                                          u"1\n"_s + ResText(474) + u'0'}));
        QCOMPARE(readTestFile(home + u"/lost.txt"_s), QByteArray("saved lost.txt"));
        QCOMPARE(readTestFile(home + u"/older.txt"_s), QByteArray("saved older.txt"));
        QCOMPARE(readTestFile(home + u"/newer.txt"_s), QByteArray("changed"));
    }

    // The most common restore: one lost file, or a few, with their folders.
    void extractsChosenEntries()
    {
        openByDialog(makeBackup(u"backup.zip"_s));
        // In archive order rows 1 and 3 are docs/b.doc and srv/a.txt; only they, with their
        // folders, come out.
        for (const int row : {1, 3})
            list()->selectionModel()->select(list()->model()->index(row, 0),
                                             QItemSelectionModel::Select |
                                                 QItemSelectionModel::Rows);
        m_dialogs.folders.push_back(path(u"out"_s));
        m_dialogs.answers.push_back(QMessageBox::Ok);
        QVERIFY(pressAndWait(u"CommandExtractSelected"_s));
        QCOMPARE(m_dialogs.askedTexts(), QStringList{ResText(302)});
        QCOMPARE(filesBelow(path(u"out"_s)),
                 (QStringList{u"Root/home/u/docs/b.doc"_s, u"Root/srv/a.txt"_s}));
        QCOMPARE(readTestFile(path(u"out/Root/srv/a.txt"_s)), contentFor(3, 1536));
    }

    void testsTheArchive_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("whole") << false;
        QTest::newRow("damaged") << true;
    }
    void testsTheArchive()
    {
        QFETCH(bool, damaged);
        // Stored without compression, so each entry's bytes lie in the archive as written.
        const QString archive = makeBackup(u"backup.zip"_s, QString(), kZipStore);
        if (damaged) {
            QByteArray bytes = readTestFile(archive);
            // The first 64 bytes of contentFor(0, …) find where a.txt's data starts; flipping bit
            // 0x20 ten bytes in corrupts that entry alone, so the warning names a.txt.
            const qsizetype at = bytes.indexOf(contentFor(0, 64));
            QVERIFY(at > 0);
            bytes[at + 10] = bytes[at + 10] ^ 0x20;
            QVERIFY(writeTestFile(archive, bytes));
        }
        openByDialog(archive);
        m_dialogs.answers.push_back(QMessageBox::Ok);
        QVERIFY(pressAndWait(u"CommandTest"_s));
        QCOMPARE(m_dialogs.asked.size(), size_t(1));
        const ScriptedDialogs::Message& said = m_dialogs.asked.front();
        if (damaged) {
            QCOMPARE(said.icon, QMessageBox::Warning);
            QVERIFY2(said.text.startsWith(ResText(404) + u"\nRoot/home/u/a.txt: "_s),
                     qPrintable(said.text));
        } else {
            QCOMPARE(said.icon, QMessageBox::Information);
            QCOMPARE(said.text, ResText(403));
        }
        // Testing writes nothing: no path under the temporary folder contains out/.
        QCOMPARE(filesBelow(m_dir.path()).filter(u"out/"_s), QStringList());
    }

    void cancelStopsTheWork()
    {
        startHeldExtraction();
        // While working every button is off, panel 1 shows the working text and the progress bar
        // is visible.
        QCOMPARE(buttonStates(), (QList<bool>{false, false, false, false, false}));
        QCOMPARE(panel(1), ResText(301));
        QVERIFY(control<QProgressBar>(u"progress"_s)->isVisible());
        QVERIFY(saveScreenshot(&window(), u"restore-window-working"_s));

        QSignalSpy finished(&window(), &FrmRestaura::taskFinished);
        // Ok is queued for the message shown once the restorer returns cancelled.
        m_dialogs.answers.push_back(QMessageBox::Ok);
        QTest::mouseClick(control(u"cancel"_s), Qt::LeftButton);
        QVERIFY(finished.wait(60000));
        QCOMPARE(m_dialogs.askedTexts(), QStringList{ResText(407)});
        QVERIFY(!control<QProgressBar>(u"progress"_s)->isVisible());
        // The archive stays open after cancelling: Open is off and the rest are on except Extract
        // selected, as nothing is selected.
        QCOMPARE(buttonStates(), (QList<bool>{false, true, false, true, true}));
    }

    void closingWhileWorkingStopsTheWork()
    {
        startHeldExtraction();
        // isWorking is already false once the key press returns, so closing does not leave the
        // held work running.
        QTest::keyClick(&window(), Qt::Key_Escape);
        QVERIFY(!window().isVisible());
        QVERIFY(!window().isWorking());
    }

    void unreadableArchives_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not a ZIP") << QByteArray("just some text, not an archive\n");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("truncated") << QByteArray("truncated");
    }
    void unreadableArchives()
    {
        QFETCH(QByteArray, bytes);
        const QString archive = path(u"broken.zip"_s);
        // The truncated row is a marker, replaced here by the first half of a real archive.
        if (bytes == "truncated") {
            const QByteArray whole = readTestFile(makeBackup(u"whole.zip"_s));
            bytes = whole.left(whole.size() / 2);
        }
        QVERIFY(writeTestFile(archive, bytes));

        // Ok is queued before opening, as the error box comes up during the click.
        m_dialogs.answers.push_back(QMessageBox::Ok);
        openByDialog(archive);
        QCOMPARE(m_dialogs.asked.size(), size_t(1));
        const QString words = m_dialogs.asked.front().text;
        QVERIFY(!words.isEmpty());
        QCOMPARE(m_dialogs.asked.front().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // Panel 1 shows the path followed by the same words the box showed.
        QCOMPARE(panel(1), archive + u": "_s + words);
        QCOMPARE(list()->model()->rowCount(), 0);
        // Even unreadable, the archive counts as open: Extract, Test and Close stay enabled and
        // Open is off.
        QCOMPARE(buttonStates(), (QList<bool>{false, true, false, true, true}));
        QVERIFY(saveScreenshot(&window(), u"restore-window-failed"_s));

        // Extract still asks the reader, which says why; nothing is written.
        m_dialogs.folders.push_back(path(u"out"_s));
        m_dialogs.answers.push_back(QMessageBox::Ok);
        QVERIFY(pressAndWait(u"Command2"_s));
        QCOMPARE(m_dialogs.asked.back().icon, QMessageBox::Warning);
        // Extraction reports the same words the reader gave on opening, and writes no file.
        QCOMPARE(m_dialogs.asked.back().text, words);
        QCOMPARE(filesBelow(path(u"out"_s)), QStringList());

        QTest::mouseClick(control(u"Command3"_s), Qt::LeftButton);
        QCOMPARE(buttonStates(), (QList<bool>{true, false, false, false, false}));
    }

    void passwordProtectedArchive()
    {
        const QString archive = makeBackup(u"secret.zip"_s, u"Right Horse 9"_s);
        openByDialog(archive);

        // Cancelling the password box starts nothing.
        m_dialogs.folders.push_back(path(u"out"_s));
        // An empty optional answers the password box as cancelled.
        m_dialogs.passwords.push_back(std::nullopt);
        QTest::mouseClick(control(u"Command2"_s), Qt::LeftButton);
        QVERIFY(!window().isWorking());

        m_dialogs.folders.push_back(path(u"out"_s));
        m_dialogs.passwords.push_back(u"wrong"_s);
        m_dialogs.answers.push_back(QMessageBox::Ok);
        QVERIFY(pressAndWait(u"Command2"_s));
        QCOMPARE(m_dialogs.asked.back().icon, QMessageBox::Warning);
        QVERIFY2(m_dialogs.asked.back().text.contains(u"password"_s, Qt::CaseInsensitive),
                 qPrintable(m_dialogs.asked.back().text));
        // A wrong password leaves the path and the reason in panel 1 and writes nothing.
        QVERIFY(panel(1).startsWith(archive + u": "_s));
        QCOMPARE(filesBelow(path(u"out"_s)), QStringList());

        m_dialogs.folders.push_back(path(u"out"_s));
        m_dialogs.passwords.push_back(u"Right Horse 9"_s);
        m_dialogs.answers.push_back(QMessageBox::Ok);
        QVERIFY(pressAndWait(u"Command2"_s));
        QCOMPARE(m_dialogs.asked.back().text, ResText(302));
        QCOMPARE(readTestFile(path(u"out/Root/home/u/docs/b.doc"_s)), contentFor(1, 1536));

        // The password that worked is not asked again for the same archive.
        m_dialogs.answers.push_back(QMessageBox::Ok);
        QVERIFY(pressAndWait(u"CommandTest"_s));
        QCOMPARE(m_dialogs.asked.back().text, ResText(403));
        // The password queue is still empty, so no password box came up.
        QVERIFY(m_dialogs.passwords.empty());
        QVERIFY2(m_dialogs.unexpected.isEmpty(), qPrintable(m_dialogs.unexpected.join(u'\n')));

        // Closed and opened again, it is.
        QTest::mouseClick(control(u"Command3"_s), Qt::LeftButton);
        openByDialog(archive);
        m_dialogs.passwords.push_back(u"Right Horse 9"_s);
        m_dialogs.answers.push_back(QMessageBox::Ok);
        QVERIFY(pressAndWait(u"CommandTest"_s));
        QCOMPARE(m_dialogs.asked.back().text, ResText(403));
        QVERIFY(m_dialogs.passwords.empty());
    }

    void refusesEntriesOutsideTheFolder()
    {
        const QString archive = path(u"hostile.zip"_s);
        // One entry climbs out of the target folder with ../, the other stays inside.
        makeForeignArchive(archive, {{"../evil.txt", "evil"}, {"good.txt", "good"}});
        openByDialog(archive);
        m_dialogs.folders.push_back(path(u"out"_s));
        m_dialogs.answers.push_back(QMessageBox::Ok);
        QVERIFY(pressAndWait(u"Command2"_s));
        QCOMPARE(m_dialogs.asked.back().icon, QMessageBox::Warning);
        QVERIFY2(m_dialogs.asked.back().text.contains(u"../evil.txt"_s),
                 qPrintable(m_dialogs.asked.back().text));
        // The ../ entry is refused and named in the warning, while the other entry is still
        // extracted and nothing lands beside out.
        QCOMPARE(readTestFile(path(u"out/good.txt"_s)), QByteArray("good"));
        QVERIFY(!QFile::exists(path(u"evil.txt"_s)));
    }

    // Sizes sort by their bytes; the same heading again turns the order round.
    void sortsByHeading()
    {
        openByDialog(makeBackup(u"backup.zip"_s));
        const auto column = [this](int index) {
            QStringList cells;
            for (const QStringList& row : shownRows())
                cells << row.at(index);
            return cells;
        };
        QHeaderView* header = list()->header();
        // Clicks 4 pixels into the section, halfway down the header.
        const auto click = [header](int section) {
            QTest::mouseClick(
                header->viewport(), Qt::LeftButton, {},
                QPoint(header->sectionViewportPosition(section) + 4, header->height() / 2));
        };
        // The first click sorts sizes up by bytes, not by the shown text: 0, 1536, 1536, 5000; the
        // two 1536-byte entries come out with docs/b.doc before srv/a.txt.
        click(ArchiveEntryModel::SizeColumn);
        QCOMPARE(column(ArchiveEntryModel::FolderColumn),
                 (QStringList{u"Root/home/u"_s, u"Root/home/u/docs"_s, u"Root/srv"_s,
                              u"Root/home/u"_s}));
        QCOMPARE(column(ArchiveEntryModel::FileColumn).first(), u"empty"_s);
        // The same heading again turns the order round, so the 5000-byte a.txt leads.
        click(ArchiveEntryModel::SizeColumn);
        QCOMPARE(column(ArchiveEntryModel::FileColumn).first(), u"a.txt"_s);
        QCOMPARE(column(ArchiveEntryModel::SizeColumn).first(), FormatSize(5000));
        // Names sort as text, the two a.txt rows side by side.
        click(ArchiveEntryModel::FileColumn);
        QCOMPARE(column(ArchiveEntryModel::FileColumn),
                 (QStringList{u"a.txt"_s, u"a.txt"_s, u"b.doc"_s, u"empty"_s}));
    }

    void closingStoresTheLayoutAndClosesTheArchive()
    {
        openByDialog(makeBackup(u"backup.zip"_s));
        QHeaderView* header = list()->header();
        const int design = header->sectionSize(0);
        // Column 0 is widened by 96 pixels so the stored width differs from the design width.
        header->resizeSection(0, design + 96);
        QTest::keyClick(&window(), Qt::Key_Escape);
        QVERIFY(!window().isVisible());
        QVERIFY(window().archivePath().isEmpty());
        // Closing stores the layout in section REST_last: view 3 and each column width, converted
        // to twips with pixelsToTwips.
        QCOMPARE(m_store->value(layoutApplication(), u"REST_last"_s, u"view"_s, {}), u"3"_s);
        QCOMPARE(m_store->value(layoutApplication(), u"REST_last"_s, u"colw1"_s, {}),
                 QString::number(pixelsToTwips(design + 96, header)));
        for (const QString& key : {u"colw2"_s, u"colw3"_s, u"colw4"_s})
            QVERIFY(m_store->find(layoutApplication(), u"REST_last"_s, key));

        // A new window opens with the design widths.
        m_window.reset();
        // The first column shows its design width again in the new window.
        QCOMPARE(list()->header()->sectionSize(0), design);
    }
};

QTEST_MAIN(TestRestoreWindow)
#include "tst_restorewindow.moc"
