/*
 * Exercises the zip engine end to end. Each test starts from a fresh temporary tree built in init
 * and gathers a list of paths, either with ZipAddFolder and ZipAddExt or by hand. It passes that
 * list and a BackUpJob to MakeZip, then checks the archive with the external unzip and 7zz tools
 * and checks the job's log. RecordingFeedback stands in for the front end, capturing status text,
 * icon changes and progress. Its onIcon and onYield hooks let a test delete or grow a file, or
 * stop the run part-way. The log and context share one FixedClock, so archive names, log text and
 * waiting come out the same on every run.
 */
#include "ExternalTool.h"
#include "TestFiles.h"
#include "core/engines/destinations/MirrorPaths.h"
#include "core/engines/zip/ZipArchiveWriter.h"
#include "core/engines/zip/ZipEngine.h"
#include "core/log/LogMe.h"
#include "core/text/TextCodec.h"
#include "core/text/Texts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <functional>

using namespace mirtavel;

namespace {

// Records what the engine tells the front end; hooks let a test act mid-run.
class RecordingFeedback final : public RunFeedback
{
public:
    QStringList statuses;
    QList<int> icons;
    std::int64_t lastFiles = 0, lastBytes = 0, totalFiles = 0, totalBytes = 0;
    // Returning true lets the run go on; failedRunKeepsPreviousArchive makes it return false, and
    // MakeZip then fails.
    std::function<bool()> onYield = [] { return true; };
    std::function<void(int)> onIcon = [](int) {};

    void ShowStatus(const QString& text) override { statuses << text; }
    void schedulerState(const QString&) override {}
    void Trabalhando(bool) override {}
    // Records the icon before calling the hook. The tests treat this call as the point where
    // compression begins: a hook that deletes or grows a file here acts after the list was ordered
    // but before the file is read.
    void TrocaIcon(int picture) override
    {
        icons << picture;
        onIcon(picture);
    }
    void DrawGRID() override {}
    // Keeps only the latest call, so a test sees the final counts, for example lastBytes equal to
    // totalBytes once everything is stored.
    void progress(std::int64_t files, std::int64_t bytes, std::int64_t filesTotal,
                  std::int64_t bytesTotal) override
    {
        lastFiles = files;
        lastBytes = bytes;
        totalFiles = filesTotal;
        totalBytes = bytesTotal;
    }
    bool yield() override { return onYield(); }
};

} // namespace

class TestZipEngine : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Under this fixed time the tests expect a folder destination to become BackUp14.ZIP.
    FixedClock m_clock{QDateTime(QDate(2026, 3, 2), QTime(14, 10))};
    std::unique_ptr<LogMe> m_log;
    RecordingFeedback m_feedback;
    std::unique_ptr<EngineContext> m_context;

    QString path(const QString& relative) const { return m_dir->filePath(relative); }
    QString src() const { return path(QStringLiteral("src")); }
    // LogMe was given the home folder and the job is named zipjob, so the log is home/zipjob.LOG;
    // it is decoded as Windows-1252 and its lines are split on CRLF.
    QString logText() const
    {
        return decodeWindows1252(readTestFile(path(QStringLiteral("home/zipjob.LOG"))));
    }
    QStringList logLinesWith(const QString& piece) const
    {
        QStringList found;
        for (const QString& line : logText().split(QStringLiteral("\r\n")))
            if (line.contains(piece))
                found << line;
        return found;
    }
    // Destino may be a folder, which MakeZip rewrites to a full archive path, or a file path that
    // is used as given.
    BackUpJob job(const QString& destino) const
    {
        BackUpJob j;
        j.Nome = QStringLiteral("zipjob");
        j.Tipo = 1;
        j.Destino = destino;
        j.ZIPLevel = kZipNormal;
        return j;
    }
    // unzip -Z1 prints one entry name per line in archive order, so tests can compare order as
    // well as content.
    QStringList names(const QString& archive) const
    {
        return runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive})
            .output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    // Fixes the language so logged and status texts match the English literals below.
    void initTestCase() { setDefaultLang(kEnglish); }

    void init()
    {
        // A new directory for every test, so no archive or log carries over; the previous
        // QTemporaryDir removes its tree when the pointer is replaced.
        m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                QStringLiteral("/mirtavelzip-XXXXXX"));
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(path(QStringLiteral("home"))));
        QVERIFY(QDir().mkpath(path(QStringLiteral("out"))));
        m_log = std::make_unique<LogMe>(path(QStringLiteral("home")), m_clock);
        m_log->LOGLevelAtual = 2;
        // Assignment also restores the default hooks that an earlier test may have replaced.
        m_feedback = RecordingFeedback();
        m_context = std::make_unique<EngineContext>(
            EngineContext{*m_log, m_feedback, QStringLiteral("zipjob"), Excecoes(), 0, 0});
        // The tree is src/a.doc, src/x.tmp, src/one.txt, src/sub/b.doc (40000 bytes) and
        // src/sub/y.TMP; the two temporary files differ in the case of their extension.
        writeTestFile(src() + QStringLiteral("/a.doc"), "first");
        writeTestFile(src() + QStringLiteral("/x.tmp"), "temporary");
        writeTestFile(src() + QStringLiteral("/sub/b.doc"), QByteArray(40000, 'b'));
        writeTestFile(src() + QStringLiteral("/sub/y.TMP"), "temporary too");
        writeTestFile(src() + QStringLiteral("/one.txt"), "single");
    }

    void gathersAndArchivesEveryEntryKind()
    {
        // Exception slot 0 set to TMP leaves x.tmp and y.TMP out of the folder walk, whatever the
        // case of the extension.
        m_context->excecoes.set(0, QStringLiteral("TMP"));
        QStringList list;
        list << src() + QStringLiteral("/one.txt");
        const QString dest = path(QStringLiteral("out"));
        QVERIFY(ZipAddFolder(src(), dest, *m_context, list).ok());
        QVERIFY(ZipAddExt(src() + QLatin1Char('/'), dest, *m_context, QStringLiteral("TMP"), list)
                    .ok());
        // Exceptions hold for the folder entry only; the extension entry takes .tmp files.
        // Folders come before what they hold: every folder of a folder entry, and
        // of an extension entry those that hold a file taken.
        QCOMPARE(list.size(), 1 + 5 + 4);
        QVERIFY(!list.mid(1, 5)
                     .join(QLatin1Char(' '))
                     .contains(QStringLiteral(".tmp"), Qt::CaseInsensitive));
        const QString folder = src() + QLatin1Char('/');
        const QString sub = folder + QStringLiteral("sub/");
        QCOMPARE(list.at(1), folder);
        QVERIFY(list.indexOf(sub) < list.indexOf(sub + QStringLiteral("b.doc")));
        QCOMPARE(list.at(6), folder);
        QVERIFY(list.lastIndexOf(sub) < list.indexOf(sub + QStringLiteral("y.TMP")));

        BackUpJob j = job(dest);
        j.Comentario = QStringLiteral("Weekly copy");
        // Given a folder, MakeZip names the archive itself and writes the full path back into
        // j.Destino.
        QVERIFY(MakeZip(list, j, *m_context, m_clock));
        QCOMPARE(j.Destino, dest + QStringLiteral("/BackUp14.ZIP"));
        // The archive already exists, so this returns at once instead of spending the 15 looks.
        QVERIFY(WaitForFile(15, j.Destino, m_clock, m_feedback));
        QCOMPARE(zipOutcomeText(true, true), 263);

        const ToolResult test =
            runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), j.Destino});
        QVERIFY2(test.exitCode == 0, qPrintable(test.output));
        QStringList expected;
        for (const QString& file : list)
            expected << ZipEntryName(file);
        // one.txt comes as a file entry and again through its folder, and both
        // walks give the two folders: each stored once.
        QCOMPARE(expected.removeDuplicates(), 3);
        QCOMPARE(names(j.Destino), expected);
        QVERIFY(expected.first().startsWith(QStringLiteral("Root/")));
        // Every listed path, read back with unzip -p, must give the same bytes as on disk.
        for (const QString& file : list)
            QCOMPARE(runTool(QStringLiteral("unzip"),
                             {QStringLiteral("-p"), j.Destino, ZipEntryName(file)})
                         .output.toUtf8(),
                     readTestFile(file));
        QVERIFY(runTool(QStringLiteral("unzip"), {QStringLiteral("-z"), j.Destino})
                    .output.contains(QStringLiteral("Weekly copy")));

        QCOMPARE(logLinesWith(QStringLiteral("ZIP file created.")).size(), 1);
        QVERIFY(logLinesWith(QStringLiteral("Unable")).isEmpty());
        QCOMPARE(m_feedback.statuses.last(), QStringLiteral("Zipping files..."));
        QCOMPARE(m_feedback.icons, QList<int>{5});
        // Five distinct files (one.txt, a.doc, b.doc, x.tmp, y.TMP): folders and duplicates are
        // not counted in progress.
        QCOMPARE(m_feedback.lastFiles, 5);
        QCOMPARE(m_feedback.totalFiles, 5);
        QCOMPARE(m_feedback.lastBytes, m_feedback.totalBytes);
    }

    // A path that never existed costs one warning; MakeZip still succeeds and the archive keeps
    // the other file.
    void missingFileGivesOneWarning()
    {
        const QString missing = src() + QStringLiteral("/missing.doc");
        const QStringList list = {src() + QStringLiteral("/a.doc"), missing};
        BackUpJob j = job(path(QStringLiteral("out/fixed.zip")));
        QVERIFY(MakeZip(list, j, *m_context, m_clock));
        QVERIFY(WaitForFile(15, j.Destino, m_clock, m_feedback));
        const QStringList warnings = logLinesWith(QStringLiteral("Unable to add "));
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(
            warnings.first().endsWith(QStringLiteral("Unable to add 11") + ZipEntryName(missing)),
            qPrintable(warnings.first()));
        QCOMPARE(names(j.Destino), QStringList{ZipEntryName(list.first())});
    }

    // b.doc is deleted when the icon changes, after ordering. It is left out with one warning, and
    // the archive still tests clean and keeps its neighbours in order.
    void fileGoneBeforeCompressionIsLeftOut()
    {
        const QString doomed = src() + QStringLiteral("/sub/b.doc");
        const QStringList list = {src() + QStringLiteral("/a.doc"), doomed,
                                  src() + QStringLiteral("/one.txt")};
        m_feedback.onIcon = [&](int) { QFile::remove(doomed); };
        BackUpJob j = job(path(QStringLiteral("out/gone.zip")));
        QVERIFY(MakeZip(list, j, *m_context, m_clock));
        const QStringList warnings = logLinesWith(QStringLiteral("Unable to add "));
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().endsWith(QStringLiteral("11") + ZipEntryName(doomed)));
        QCOMPARE(names(j.Destino),
                 (QStringList{ZipEntryName(list.at(0)), ZipEntryName(list.at(2))}));
        QVERIFY(runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), j.Destino}).exitCode == 0);
    }

    // A file that grows after it was ordered is stored as read and warned
    // about; the others are not.
    void fileChangedBeforeItIsReadIsWarned()
    {
        const QString growing = src() + QStringLiteral("/a.doc");
        const QStringList list = {growing, src() + QStringLiteral("/sub/b.doc"),
                                  src() + QStringLiteral("/one.txt")};
        // Appends to a.doc at the icon change; the test expects the archive to hold the five
        // original bytes "first", one warning, and no file counted as left out.
        m_feedback.onIcon = [&](int) {
            QFile file(growing);
            if (file.open(QIODevice::Append))
                file.write(", then more");
        };
        BackUpJob j = job(path(QStringLiteral("out/changed.zip")));
        QVERIFY(MakeZip(list, j, *m_context, m_clock));
        const QStringList changed = logLinesWith(QStringLiteral("changed while it was saved"));
        QCOMPARE(changed.size(), 1);
        QVERIFY2(changed.first().endsWith(changedWhileSavedText(growing)),
                 qPrintable(changed.first()));
        QCOMPARE(m_log->askedCount(kLogWarning), 1);
        QCOMPARE(m_context->filesLeftOut, 0);
        QCOMPARE(names(j.Destino).size(), 3);
        QCOMPARE(runTool(QStringLiteral("unzip"),
                         {QStringLiteral("-p"), j.Destino, ZipEntryName(growing)})
                     .output,
                 QStringLiteral("first"));
    }

    // A password of three characters is ignored and one of four is used.
    void passwordOfFourOrMore_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("encrypted");
        QTest::newRow("three is none") << QStringLiteral("abc") << false;
        QTest::newRow("four is used") << QStringLiteral("abcd") << true;
    }
    void passwordOfFourOrMore()
    {
        QFETCH(QString, password);
        QFETCH(bool, encrypted);
        BackUpJob j = job(path(QStringLiteral("out/pw.zip")));
        j.Senha = password;
        QVERIFY(MakeZip({src() + QStringLiteral("/a.doc"), src() + QStringLiteral("/sub/b.doc")}, j,
                        *m_context, m_clock));
        const ToolResult list = runTool(QStringLiteral("7zz"),
                                        {QStringLiteral("l"), QStringLiteral("-slt"), j.Destino});
        // 7zz -slt prints one Method line per entry; both entries show AES-256 only when the
        // password was used.
        QCOMPARE(list.output.count(QStringLiteral("Method = AES-256")), encrypted ? 2 : 0);
        const ToolResult test =
            runTool(QStringLiteral("7zz"),
                    {QStringLiteral("t"), QStringLiteral("-p") + password, j.Destino});
        QVERIFY2(test.exitCode == 0, qPrintable(test.output));
        // unzip is asked to test only the unencrypted case; 7zz, given the password, tests both.
        if (!encrypted)
            QVERIFY(runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), j.Destino}).exitCode ==
                    0);
    }

    // Links met in a folder are stored as links, without a warning; a file
    // entry that names a link stores the file it leads to.
    void linksAreStoredAsLinks()
    {
        // Relative targets resolve against the link's own folder: to-file leads to src/a.doc and
        // to-folder to src/sub. named-link lies outside src and has an absolute target.
        QVERIFY(QFile::link(QStringLiteral("a.doc"), src() + QStringLiteral("/to-file")));
        QVERIFY(QFile::link(QStringLiteral("sub"), src() + QStringLiteral("/to-folder")));
        const QString named = path(QStringLiteral("named-link"));
        QVERIFY(QFile::link(src() + QStringLiteral("/a.doc"), named));
        BackUpJob j = job(path(QStringLiteral("out/links.zip")));
        // Marks the link as a file entry of the job, the case in which the file it leads to is
        // stored.
        j.Local[0] = named;
        j.LocalTipo[0] = QStringLiteral("file");
        QStringList list = {named};
        QVERIFY(ZipAddFolder(src(), j.Destino, *m_context, list).ok());
        QVERIFY(MakeZip(list, j, *m_context, m_clock));

        QVERIFY(logLinesWith(QStringLiteral("Error preparing")).isEmpty());
        QVERIFY(logLinesWith(QStringLiteral("Unable")).isEmpty());
        const QStringList lines =
            runTool(QStringLiteral("unzip"), {QStringLiteral("-Z"), j.Destino})
                .output.split(QLatin1Char('\n'));
        // Returns the first character of the unzip -Z line for that entry: l for a link, - for a
        // regular file, empty if the entry is absent.
        const auto modeOf = [&](const QString& file) {
            for (const QString& line : lines)
                if (line.endsWith(ZipEntryName(file)))
                    return line.left(1);
            return QString();
        };
        QCOMPARE(modeOf(src() + QStringLiteral("/to-file")), QStringLiteral("l"));
        QCOMPARE(modeOf(src() + QStringLiteral("/to-folder")), QStringLiteral("l"));
        QCOMPARE(modeOf(named), QStringLiteral("-"));
        QCOMPARE(
            runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), j.Destino, ZipEntryName(named)})
                .output,
            QStringLiteral("first"));
    }

    void duplicatesAreStoredOnce()
    {
        QStringList list;
        const QString dest = path(QStringLiteral("out"));
        QVERIFY(ZipAddFolder(src() + QStringLiteral("/sub"), dest, *m_context, list).ok());
        QVERIFY(ZipAddFolder(src() + QStringLiteral("/sub"), dest, *m_context, list).ok());
        // Each walk of sub gives sub/, b.doc and y.TMP (no exceptions are set here), so 6 paths
        // but 3 distinct entries.
        QCOMPARE(list.size(), 6);
        BackUpJob j = job(dest + QStringLiteral("/dup.zip"));
        QVERIFY(MakeZip(list, j, *m_context, m_clock));
        QCOMPARE(names(j.Destino).size(), 3);
        QVERIFY(logLinesWith(QStringLiteral("Unable")).isEmpty());
    }

    void failedRunKeepsPreviousArchive_data()
    {
        QTest::addColumn<bool>("stopWhileOrdering");
        QTest::newRow("stopped while ordering") << true;
        QTest::newRow("stopped while compressing") << false;
    }
    void failedRunKeepsPreviousArchive()
    {
        QFETCH(bool, stopWhileOrdering);
        const QString dest = path(QStringLiteral("out"));
        BackUpJob first = job(dest);
        // The first run writes BackUp14.ZIP with a.doc; the second run targets the same name and
        // must leave it untouched.
        QVERIFY(MakeZip({src() + QStringLiteral("/a.doc")}, first, *m_context, m_clock));
        const QByteArray before = readTestFile(first.Destino);

        bool compressing = false;
        m_feedback.onIcon = [&](int) { compressing = true; };
        // When stopping while ordering, yield fails from the first call. Otherwise it fails only
        // after the icon change marks compression.
        m_feedback.onYield = [&] { return stopWhileOrdering ? false : !compressing; };
        BackUpJob second = job(dest);
        QVERIFY(!MakeZip({src() + QStringLiteral("/one.txt"), src() + QStringLiteral("/sub/b.doc")},
                         second, *m_context, m_clock));
        QCOMPARE(readTestFile(second.Destino), before);
        // Hidden files are listed too, so no partly written archive may remain beside the old one.
        QCOMPARE(QDir(dest).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("BackUp14.ZIP")});
        // Only a stop during compression logs the failure to finish.
        QCOMPARE(logLinesWith(QStringLiteral("Unable to finish the ZIP file.")).size(),
                 stopWhileOrdering ? 0 : 1);
    }

    // An archive folder that cannot take the archive: text 257 with the reason, nothing else.
    void archiveFolderThatCannotTakeIt_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QStringLiteral("nowhere")
                                 << QString::fromLocal8Bit(std::strerror(ENOENT));
        QTest::newRow("a file") << QStringLiteral("one.txt")
                                << QString::fromLocal8Bit(std::strerror(ENOTDIR));
    }
    void archiveFolderThatCannotTakeIt()
    {
        QFETCH(QString, folder);
        QFETCH(QString, reason);
        // A plain file at the temporary root makes one.txt/a.zip fail with ENOTDIR; nowhere/a.zip
        // fails with ENOENT because the folder does not exist.
        writeTestFile(path(QStringLiteral("one.txt")), "a file");
        BackUpJob j = job(path(folder + QStringLiteral("/a.zip")));
        QVERIFY(!MakeZip({src() + QStringLiteral("/a.doc")}, j, *m_context, m_clock));
        // Every log line containing > must be that one failure line, naming the folder and the
        // system's error text.
        QCOMPARE(logLinesWith(QStringLiteral(">")),
                 QStringList{logLinesWith(QStringLiteral("Unable to create the ZIP file. ") +
                                          path(folder) + QStringLiteral(": ") + reason)});
        QCOMPARE(logLinesWith(QStringLiteral(">")).size(), 1);
        QVERIFY(!QFileInfo::exists(j.Destino));
        QCOMPARE(zipOutcomeText(false, false), 265);
    }

    // Each yield counts one look and moves the clock one second, so a wait of 15 seconds for a
    // file that never appears takes exactly 15 looks and then fails.
    void waitForFileUsesTheClock()
    {
        int looks = 0;
        m_feedback.onYield = [&] {
            ++looks;
            m_clock.advanceSeconds(1);
            return true;
        };
        QVERIFY(!WaitForFile(15, path(QStringLiteral("never.zip")), m_clock, m_feedback));
        QCOMPARE(looks, 15);
        writeTestFile(path(QStringLiteral("there.zip")), "x");
        // A file that already exists ends the wait with success.
        QVERIFY(WaitForFile(15, path(QStringLiteral("there.zip")), m_clock, m_feedback));
        QCOMPARE(zipOutcomeText(true, false), 264);
        QCOMPARE(zipOutcomeLogType(true, false), int(kLogError));
        QCOMPARE(zipOutcomeLogType(true, true), int(kLogInformation));
    }
};

QTEST_GUILESS_MAIN(TestZipEngine)
#include "tst_zipengine.moc"
