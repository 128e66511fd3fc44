/*
 * Tests ZipArchiveWriter and ZipArchiveReader, checking archives with the external unzip and 7zz
 * tools as well as with the reader. The writer is used in a fixed order: create the target,
 * orderFile each source under its entry name, compress with a password, level and comment, then
 * close. Close writes the archive, and leftOut() afterwards lists files that could not be read by
 * then. The reader opens an archive, reports entries by index, and extracts, refusing entries or
 * links that would land outside the target; refused() and lastErrorText() report what it refused.
 * initTestCase writes a shared source tree, and every archive and output folder lives in one
 * temporary folder.
 */
#include "ExternalTool.h"
#include "TestFiles.h"
#include "ZipFixtures.h"
#include "engines/RestorePaths.h"
#include "engines/ZipArchiveReader.h"
#include "engines/ZipArchiveWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace mirtavel;

namespace {

// Deterministic bytes drawn only from the 14 characters of the string, chosen by seed and
// position. Tests can therefore regenerate the same content or tell two seeds apart.
QByteArray contentFor(int seed, int size)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; i < size; ++i)
        bytes.append(static_cast<char>("abcdefgh 0123\n"[(i * 7 + seed) % 14]));
    return bytes;
}

} // namespace

// All temporary files live in m_dir, which is removed when the test object goes.
class TestZipArchive : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The source tree: a.txt of 5000 bytes, sub/b.doc of 70000 bytes, and an empty sub/deeper/c.
    QString m_src;

    QString path(const QString& relative) const { return m_dir.filePath(relative); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Both tools must be found; every check that reads archives from outside the code relies
        // on them.
        QVERIFY(haveTool(QStringLiteral("unzip")));
        QVERIFY(haveTool(QStringLiteral("7zz")));
        m_src = path(QStringLiteral("src"));
        writeTestFile(m_src + QStringLiteral("/a.txt"), contentFor(1, 5000));
        writeTestFile(m_src + QStringLiteral("/sub/b.doc"), contentFor(2, 70000));
        // An empty file checks that zero-length entries are written and listed.
        writeTestFile(m_src + QStringLiteral("/sub/deeper/c"), QByteArray());
    }

    // Only whether the expected method is "stor" matters below; the other abbreviations just label
    // the rows.
    void writesEveryLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("method");
        QTest::newRow("store") << int(kZipStore) << QStringLiteral("stor");
        QTest::newRow("fastest") << int(kZipFastest) << QStringLiteral("defF");
        QTest::newRow("normal") << int(kZipNormal) << QStringLiteral("defN");
        QTest::newRow("best") << int(kZipBest) << QStringLiteral("defX");
    }
    void writesEveryLevel()
    {
        QFETCH(int, level);
        QFETCH(QString, method);
        const QString archive = path(QStringLiteral("level%1.zip").arg(level));
        ZipArchiveWriter writer;
        QCOMPARE(writer.create(archive), 0);
        // The backslashed name is expected to be listed as "Root/x/b.doc". Entries keep the order
        // in which they were ordered, not the order of their names.
        QCOMPARE(writer.orderFile(m_src + QStringLiteral("/sub/b.doc"),
                                  QStringLiteral("Root\\x\\b.doc")),
                 0);
        QCOMPARE(writer.orderFile(m_src + QStringLiteral("/a.txt"), QStringLiteral("Root/x/a.txt")),
                 0);
        QCOMPARE(
            writer.orderFile(m_src + QStringLiteral("/sub/deeper/c"), QStringLiteral("Root/c")), 0);
        // An empty password writes no encryption. The comment has non-ASCII text, so "unzip -z"
        // checks that it survives the round trip.
        QCOMPARE(writer.compress(QString(), level, QStringLiteral("Cópia diária")), 0);
        QCOMPARE(writer.close(), 0);
        QVERIFY(writer.leftOut().empty());

        // -tq tests every entry, -Z1 lists names one per line in archive order, -Zv prints details
        // including each method, and -p sends one entry's bytes to standard output.
        const ToolResult test = runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive});
        QVERIFY2(test.exitCode == 0, qPrintable(test.output));
        const ToolResult names = runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
        QCOMPARE(names.output, QStringLiteral("Root/x/b.doc\nRoot/x/a.txt\nRoot/c\n"));
        const ToolResult details =
            runTool(QStringLiteral("unzip"), {QStringLiteral("-Zv"), archive});
        QVERIFY(details.output.contains(method == QLatin1String("stor")
                                            ? QStringLiteral("none (stored)")
                                            : QStringLiteral("deflated")));
        const ToolResult comment =
            runTool(QStringLiteral("unzip"), {QStringLiteral("-z"), archive});
        QVERIFY2(comment.output.contains(QStringLiteral("Cópia diária")),
                 qPrintable(comment.output));
        const ToolResult content =
            runTool(QStringLiteral("unzip"),
                    {QStringLiteral("-p"), archive, QStringLiteral("Root/x/b.doc")});
        // Comparing the output as UTF-8 works because contentFor writes only ASCII.
        QCOMPARE(content.output.toUtf8(), readTestFile(m_src + QStringLiteral("/sub/b.doc")));
    }

    // More data than the writer deflates ahead, small and large files mixed.
    void manyFilesKeepTheirOrderAndContent()
    {
        const QString folder = path(QStringLiteral("many"));
        QStringList names;
        ZipArchiveWriter writer;
        const QString archive = path(QStringLiteral("many.zip"));
        QCOMPARE(writer.create(archive), 0);
        // Sixteen letters at random: compresses to about half, so the data
        // deflated ahead outgrows what may wait.
        QRandomGenerator random(7);
        QByteArray pool(256 * 1024, Qt::Uninitialized);
        for (char& c : pool)
            c = static_cast<char>('a' + random.bounded(16));
        for (int i = 0; i < 300; ++i) {
            // 300 files of about 120 KB each, with file 150 at 5 MiB (5 << 20 = 5242880 bytes).
            // Together they are far more than a single small buffer.
            const int size = i == 150 ? 5 << 20 : 120000 + i;
            QByteArray bytes;
            while (bytes.size() < size)
                bytes += pool.mid((i * 7919 + bytes.size()) % (pool.size() - 1));
            bytes.truncate(size);
            // Files are spread over seven folders, d0 to d6, so entries from one folder are
            // interleaved with others.
            const QString name = QStringLiteral("d%1/f%2.bin").arg(i % 7).arg(i);
            writeTestFile(folder + QLatin1Char('/') + name, bytes);
            QCOMPARE(writer.orderFile(folder + QLatin1Char('/') + name, name), 0);
            names << name;
        }
        QCOMPARE(writer.compress(QString(), kZipFastest, QString()), 0);
        QCOMPARE(writer.close(), 0);

        QVERIFY(runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}).exitCode == 0);
        // The listing must equal the names in the order they were given to orderFile.
        QCOMPARE(runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive}).output,
                 names.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        ZipArchiveReader reader;
        QCOMPARE(reader.open(archive), 0);
        QCOMPARE(reader.extractAll(path(QStringLiteral("many-out"))), 0);
        for (const QString& name : names)
            QCOMPARE(readTestFile(path(QStringLiteral("many-out/")) + name),
                     readTestFile(folder + QLatin1Char('/') + name));
    }

    void encryptsWithAes()
    {
        const QString archive = path(QStringLiteral("secret.zip"));
        ZipArchiveWriter writer;
        QCOMPARE(writer.create(archive), 0);
        QCOMPARE(writer.orderFile(m_src + QStringLiteral("/a.txt"), QStringLiteral("Root/a.txt")),
                 0);
        QCOMPARE(
            writer.orderFile(m_src + QStringLiteral("/sub/b.doc"), QStringLiteral("Root/b.doc")),
            0);
        // Large enough to be deflated in several pieces.
        const QString large = path(QStringLiteral("large-secret.bin"));
        // 5 MiB, so that this entry is encrypted across more than one piece.
        writeTestFile(large, contentFor(3, 5 << 20));
        QCOMPARE(writer.orderFile(large, QStringLiteral("Root/large.bin")), 0);
        QCOMPARE(writer.compress(QStringLiteral("s3cr3t"), kZipNormal, QString()), 0);
        QCOMPARE(writer.close(), 0);

        const ToolResult right = runTool(
            QStringLiteral("7zz"), {QStringLiteral("t"), QStringLiteral("-ps3cr3t"), archive});
        QVERIFY2(right.exitCode == 0, qPrintable(right.output));
        const ToolResult details =
            runTool(QStringLiteral("7zz"), {QStringLiteral("l"), QStringLiteral("-slt"), archive});
        // "7zz l -slt" prints a Method line for each entry, so all three entries must use AES-256
        // with Deflate.
        QCOMPARE(details.output.count(QStringLiteral("Method = AES-256 Deflate")), 3);
        const ToolResult wrong = runTool(QStringLiteral("7zz"),
                                         {QStringLiteral("t"), QStringLiteral("-pwrong"), archive});
        QVERIFY(wrong.exitCode != 0);

        ZipArchiveReader reader;
        QCOMPARE(reader.open(archive), 0);
        // The reader tells a wrong password apart from a missing one, with its own text for each.
        QVERIFY(reader.anyEncrypted());
        QVERIFY(reader.extractAll(path(QStringLiteral("secret-wrong")), QStringLiteral("nope")) !=
                0);
        QCOMPARE(reader.lastErrorText(), QStringLiteral("Wrong password provided"));
        QVERIFY(reader.extractAll(path(QStringLiteral("secret-none"))) != 0);
        QCOMPARE(reader.lastErrorText(), QStringLiteral("No password provided"));
        QCOMPARE(reader.extractAll(path(QStringLiteral("secret-out")), QStringLiteral("s3cr3t")),
                 0);
        QCOMPARE(readTestFile(path(QStringLiteral("secret-out/Root/b.doc"))),
                 readTestFile(m_src + QStringLiteral("/sub/b.doc")));
        QCOMPARE(readTestFile(path(QStringLiteral("secret-out/Root/large.bin"))),
                 readTestFile(large));
    }

    // orderFile checks the source at once: a missing file fails with ZIP_ER_OPEN and the system's
    // "No such file" text.
    void refusesWhatCannotBeRead()
    {
        ZipArchiveWriter writer;
        QCOMPARE(writer.create(path(QStringLiteral("refuse.zip"))), 0);
        QCOMPARE(writer.orderFile(path(QStringLiteral("nothing-here")), QStringLiteral("a")),
                 int(ZIP_ER_OPEN));
        QVERIFY2(writer.lastErrorText().contains(QStringLiteral("No such file")),
                 qPrintable(writer.lastErrorText()));
        // A folder cannot be ordered as a file either and gives the same code.
        QCOMPARE(writer.orderFile(m_src, QStringLiteral("b")), int(ZIP_ER_OPEN));
    }

    // Ordering the same file under the same name again is accepted and still yields one entry. A
    // different file under a taken name fails with ZIP_ER_EXISTS.
    void duplicateEntries()
    {
        const QString archive = path(QStringLiteral("dup.zip"));
        ZipArchiveWriter writer;
        QCOMPARE(writer.create(archive), 0);
        const QString file = m_src + QStringLiteral("/a.txt");
        QCOMPARE(writer.orderFile(file, QStringLiteral("Root/a.txt")), 0);
        QCOMPARE(writer.orderFile(file, QStringLiteral("Root/a.txt")), 0);
        QCOMPARE(
            writer.orderFile(m_src + QStringLiteral("/sub/b.doc"), QStringLiteral("Root/a.txt")),
            int(ZIP_ER_EXISTS));
        QCOMPARE(writer.compress(QString(), kZipNormal, QString()), 0);
        QCOMPARE(writer.close(), 0);
        QCOMPARE(runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive}).output,
                 QStringLiteral("Root/a.txt\n"));
    }

    // The file is removed after compress but before close. Close still succeeds, which shows
    // sources are read during close. The missing file is then reported in leftOut and is absent
    // from the archive.
    void leavesOutFilesGoneBeforeClose()
    {
        const QString doomed = path(QStringLiteral("doomed.txt"));
        writeTestFile(doomed, "soon gone");
        const QString archive = path(QStringLiteral("gone.zip"));
        ZipArchiveWriter writer;
        std::vector<ZipArchiveWriter::Progress> progress;
        writer.setProgressHandler(
            [&](const ZipArchiveWriter::Progress& p) { progress.push_back(p); });
        QCOMPARE(writer.create(archive), 0);
        QCOMPARE(writer.orderFile(m_src + QStringLiteral("/a.txt"), QStringLiteral("Root/a.txt")),
                 0);
        QCOMPARE(writer.orderFile(doomed, QStringLiteral("Root/doomed.txt")), 0);
        QCOMPARE(
            writer.orderFile(m_src + QStringLiteral("/sub/b.doc"), QStringLiteral("Root/b.doc")),
            0);
        QCOMPARE(writer.compress(QString(), kZipNormal, QString()), 0);
        QVERIFY(QFile::remove(doomed));
        QCOMPARE(writer.close(), 0);

        QCOMPARE(writer.leftOut().size(), std::size_t(1));
        QCOMPARE(writer.leftOut().front().entryName, QStringLiteral("Root/doomed.txt"));
        QCOMPARE(writer.leftOut().front().errorNumber, int(ZIP_ER_OPEN));
        QVERIFY(runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}).exitCode == 0);
        QCOMPARE(runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive}).output,
                 QStringLiteral("Root/a.txt\nRoot/b.doc\n"));
        QVERIFY(!progress.empty());
        QCOMPARE(progress.back().filesDone, 2);
        // The last report counts only the two files written: 5000 + 70000 = 75000 bytes.
        QCOMPARE(progress.back().bytesDone, 5000 + 70000);
    }

    // compress is never called here. Even so, the old "old" file is replaced by a valid archive
    // with no entries, and the missing file is reported in leftOut.
    void allFilesGoneStillGivesAnArchive()
    {
        const QString doomed = path(QStringLiteral("doomed-alone.txt"));
        writeTestFile(doomed, "soon gone");
        const QString archive = path(QStringLiteral("all-gone.zip"));
        writeTestFile(archive, "old");
        ZipArchiveWriter writer;
        QCOMPARE(writer.create(archive), 0);
        QCOMPARE(writer.orderFile(doomed, QStringLiteral("doomed.txt")), 0);
        QVERIFY(QFile::remove(doomed));
        QCOMPARE(writer.close(), 0);
        QCOMPARE(writer.leftOut().size(), std::size_t(1));
        ZipArchiveReader reader;
        QCOMPARE(reader.open(archive), 0);
        QCOMPARE(reader.totalFiles(), 0);
    }

    // File sizes: 1000 bytes; 5 MiB + 123 bytes (5242923); and exactly 4 MiB (4194304).
    void fileGrowingAfterOrderingIsArchivedAtItsOrderedSize_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("one piece") << 1000;
        QTest::newRow("several pieces") << (5 << 20) + 123;
        QTest::newRow("whole pieces") << (4 << 20);
    }
    void fileGrowingAfterOrderingIsArchivedAtItsOrderedSize()
    {
        QFETCH(int, size);
        const QString growing = path(QStringLiteral("growing.log"));
        const QByteArray first = contentFor(3, size);
        writeTestFile(growing, first);
        const QString archive = path(QStringLiteral("growing.zip"));
        ZipArchiveWriter writer;
        QCOMPARE(writer.create(archive), 0);
        QCOMPARE(writer.orderFile(growing, QStringLiteral("growing.log")), 0);
        QFile more(growing);
        QVERIFY(more.open(QIODevice::Append));
        // 3 MiB appended after ordering; none of it may reach the archive.
        more.write(contentFor(5, 3 << 20));
        more.close();
        QCOMPARE(writer.compress(QString(), kZipNormal, QString()), 0);
        QCOMPARE(writer.close(), 0);
        QCOMPARE(runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}).exitCode, 0);
        ZipArchiveReader reader;
        QCOMPARE(reader.open(archive), 0);
        // The stored size and the extracted bytes must both match the file as it was when ordered.
        QCOMPARE(reader.fileSize(0), std::int64_t(size));
        QCOMPARE(reader.extractAll(path(QStringLiteral("grown"))), 0);
        QCOMPARE(readTestFile(path(QStringLiteral("grown/growing.log"))), first);
    }

    void failedCloseKeepsPreviousArchive()
    {
        const QString folder = path(QStringLiteral("keep"));
        QVERIFY(QDir().mkpath(folder));
        const QString archive = folder + QStringLiteral("/BackUp14.ZIP");
        writeTestFile(archive, "previous archive bytes");

        ZipArchiveWriter writer;
        // The cancel check always answers yes, so close must stop with ZIP_ER_CANCELLED.
        writer.setCancelCheck([] { return true; });
        QCOMPARE(writer.create(archive), 0);
        QCOMPARE(writer.orderFile(m_src + QStringLiteral("/a.txt"), QStringLiteral("Root/a.txt")),
                 0);
        QCOMPARE(writer.compress(QString(), kZipNormal, QString()), 0);
        QCOMPARE(writer.close(), int(ZIP_ER_CANCELLED));
        QCOMPARE(writer.lastErrorText(), QStringLiteral("Operation cancelled"));
        QCOMPARE(readTestFile(archive), QByteArray("previous archive bytes"));
        // No other file is left in the folder, so nothing written for the cancelled close remains.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("BackUp14.ZIP")});
    }

    void killedWriteKeepsPreviousArchive()
    {
        const QString folder = path(QStringLiteral("killed"));
        QVERIFY(QDir().mkpath(folder));
        const QString archive = folder + QStringLiteral("/BackUp9.ZIP");
        writeTestFile(archive, "previous archive bytes");
        QProcess helper;
        // The helper program's path comes from ZIP_KILL_HELPER. It is given the target archive and
        // two source files.
        helper.start(QStringLiteral(ZIP_KILL_HELPER), {archive, m_src + QStringLiteral("/a.txt"),
                                                       m_src + QStringLiteral("/sub/b.doc")});
        QVERIFY(helper.waitForReadyRead(30000));
        // The helper prints "writing" while it writes, and it is killed at that point.
        QCOMPARE(helper.readAll(), QByteArray("writing\n"));
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(),
                 2); // the old one and the one in progress
        helper.kill();
        QVERIFY(helper.waitForFinished(30000));
        // After the kill, the old archive at the target path still holds its earlier bytes.
        QCOMPARE(readTestFile(archive), QByteArray("previous archive bytes"));
    }

    // Nothing is ordered, yet the archive is written with its comment, replaces "old", has no
    // entries and passes 7zz's test.
    void emptyArchiveReplacesOld()
    {
        const QString archive = path(QStringLiteral("empty.zip"));
        writeTestFile(archive, "old");
        ZipArchiveWriter writer;
        QCOMPARE(writer.create(archive), 0);
        QCOMPARE(writer.compress(QString(), kZipNormal, QStringLiteral("nothing")), 0);
        QCOMPARE(writer.close(), 0);
        ZipArchiveReader reader;
        QCOMPARE(reader.open(archive), 0);
        QCOMPARE(reader.totalFiles(), 0);
        QVERIFY(runTool(QStringLiteral("7zz"), {QStringLiteral("t"), archive}).exitCode == 0);
    }

    void listsEntries()
    {
        const QString archive = path(QStringLiteral("foreign.zip"));
        // Built by the fixture with entry names as given, including backslashes and a folder entry
        // "Dir/".
        makeForeignArchive(archive, {{"Drive_C\\Docs\\a.doc", "12345"},
                                     {"LAN/srv/dados/tar.tar.gz", QByteArray(2000, 'x')},
                                     {"top", ""},
                                     {"Dir/", ""}});
        ZipArchiveReader reader;
        QCOMPARE(reader.open(archive), 0);
        QCOMPARE(reader.totalFiles(), 4);
        // Each row is name, extension, folder path and size. The extension is only the last suffix
        // ("gz" for tar.tar.gz). A top-level entry has an empty path, and the "Dir/" entry reads
        // as "Dir" with size 0.
        const QStringList expected[] = {
            {QStringLiteral("a.doc"), QStringLiteral("doc"), QStringLiteral("Drive_C/Docs"),
             QStringLiteral("5")},
            {QStringLiteral("tar.tar.gz"), QStringLiteral("gz"), QStringLiteral("LAN/srv/dados"),
             QStringLiteral("2000")},
            {QStringLiteral("top"), QString(), QString(), QStringLiteral("0")},
            {QStringLiteral("Dir"), QString(), QString(), QStringLiteral("0")},
        };
        for (int i = 0; i < 4; ++i) {
            const QStringList got = {reader.fileName(i), reader.fileExt(i), reader.filePath(i),
                                     QString::number(reader.fileSize(i))};
            QCOMPARE(got, expected[i]);
        }
        QCOMPARE(reader.extractAll(path(QStringLiteral("foreign-out"))), 0);
        QCOMPARE(readTestFile(path(QStringLiteral("foreign-out/Drive_C/Docs/a.doc"))),
                 QByteArray("12345"));
        // The folder entry is extracted as a real folder.
        QVERIFY(QFileInfo(path(QStringLiteral("foreign-out/Dir"))).isDir());
    }

    void openFailureGivesLibraryText()
    {
        writeTestFile(path(QStringLiteral("not-a.zip")), "this is no archive at all, just text");
        ZipArchiveReader reader;
        QCOMPARE(reader.open(path(QStringLiteral("not-a.zip"))), int(ZIP_ER_NOZIP));
        QCOMPARE(reader.lastErrorText(), QStringLiteral("Not a zip archive"));
        // A missing file gives ZIP_ER_NOENT, not the not-a-zip code.
        QCOMPARE(reader.open(path(QStringLiteral("missing.zip"))), int(ZIP_ER_NOENT));
    }

    void refusesHostileEntries()
    {
        const QString archive = path(QStringLiteral("hostile.zip"));
        // The second list holds link entries. "good/inner-link" is a plain empty file, not a link,
        // so only five entries are refused: the absolute path, the two climbing paths, the drive
        // path and out-link.
        makeForeignArchive(archive,
                           {{"good/ok.txt", "fine"},
                            {"/tmp/mirtavel-abs-evil.txt", "abs"},
                            {"../evil-up.txt", "up"},
                            {"good\\..\\..\\evil-back.txt", "back"},
                            {"C:\\evil-drive.txt", "drive"},
                            {"good/inner-link", ""}},
                           {{"good/out-link", "../../outside"}});
        ZipArchiveReader reader;
        QCOMPARE(reader.open(archive), 0);
        const QString target = path(QStringLiteral("jail/in"));
        // extractAll reports failure but still writes the good entries.
        QVERIFY(reader.extractAll(target) != 0);
        QCOMPARE(reader.refused().size(), 5);
        QVERIFY(reader.lastErrorText().contains(QStringLiteral("../evil-up.txt")));
        QCOMPARE(readTestFile(target + QStringLiteral("/good/ok.txt")), QByteArray("fine"));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/mirtavel-abs-evil.txt")));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("jail/evil-up.txt"))));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("evil-back.txt"))));
        QVERIFY(!QFileInfo(target + QStringLiteral("/good/out-link")).isSymLink());
        // Nothing may appear in jail beside "in".
        QCOMPARE(
            QDir(path(QStringLiteral("jail"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("in")});
    }

    void keepsLinksThatStayInside()
    {
        const QString archive = path(QStringLiteral("links.zip"));
        // A link from d/link to file.txt in the same folder stays inside and is kept.
        makeForeignArchive(archive, {{"d/file.txt", "data"}}, {{"d/link", "file.txt"}});
        ZipArchiveReader reader;
        QCOMPARE(reader.open(archive), 0);
        QCOMPARE(reader.extractAll(path(QStringLiteral("links-out"))), 0);
        // symLinkTarget returns the resolved absolute path, so it is compared with the extracted
        // file's full path.
        QCOMPARE(QFileInfo(path(QStringLiteral("links-out/d/link"))).symLinkTarget(),
                 path(QStringLiteral("links-out/d/file.txt")));
    }

    void refusesLinksThatCouldLeadOut()
    {
        const QString archive = path(QStringLiteral("sly.zip"));
        // "x" points to "." and is not among the refused. "etc" climbs out through repeated x
        // steps, "up" holds a NUL after "..", and "via" reaches its target through the link x;
        // these three are refused.
        makeForeignArchive(archive, {{"file.txt", "data"}},
                           {{"x", "."},
                            {"etc", "x/x/x/../../../../../../etc"},
                            {"up", QByteArray("..\0hidden", 9)},
                            {"via", "x/file.txt"}});
        ZipArchiveReader reader;
        QCOMPARE(reader.open(archive), 0);
        const QString target = path(QStringLiteral("sly"));
        QVERIFY(reader.extractAll(target) != 0);
        QCOMPARE(reader.refused().size(), 3);
        for (const char* name : {"etc", "up", "via"})
            QVERIFY(!QFileInfo(target + QLatin1Char('/') + QLatin1String(name)).isSymLink());
        QCOMPARE(readTestFile(target + QStringLiteral("/file.txt")), QByteArray("data"));
    }

    void doesNotWriteThroughLinksLeadingOut()
    {
        const QString target = path(QStringLiteral("trap"));
        QVERIFY(QDir().mkpath(target));
        QVERIFY(QDir().mkpath(path(QStringLiteral("elsewhere"))));
        QVERIFY(QFile::link(path(QStringLiteral("elsewhere")), target + QStringLiteral("/d")));
        const QString archive = path(QStringLiteral("through.zip"));
        makeForeignArchive(archive, {{"d/x.txt", "x"}});
        ZipArchiveReader reader;
        QCOMPARE(reader.open(archive), 0);
        QVERIFY(reader.extractAll(target) != 0);
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("elsewhere/x.txt"))));
    }

    // Backslashes become slashes, and "." and empty components are dropped. Absolute paths, drive
    // paths and paths that climb above the start give an empty result, while a name that merely
    // begins with ".." is kept.
    void safeRelativePaths_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("a/b.txt") << QStringLiteral("a/b.txt");
        QTest::newRow("backslashes")
            << QStringLiteral("Drive_C\\Docs\\a.doc") << QStringLiteral("Drive_C/Docs/a.doc");
        QTest::newRow("dot and doubled slash") << QStringLiteral("./a//b") << QStringLiteral("a/b");
        QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << QString();
        QTest::newRow("absolute backslash") << QStringLiteral("\\etc\\passwd") << QString();
        QTest::newRow("drive") << QStringLiteral("c:/x") << QString();
        QTest::newRow("climbs") << QStringLiteral("a/../../b") << QString();
        QTest::newRow("dotdot name kept") << QStringLiteral("a/..b") << QStringLiteral("a/..b");
    }
    void safeRelativePaths()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(safeRelativePath(name), expected);
    }
};

// Creates a core application without a GUI, then runs every private slot.
QTEST_GUILESS_MAIN(TestZipArchive)
#include "tst_ziparchive.moc"
