/*
 * Exercises ZipArchiveWriter and ZipArchiveReader end to end. Each writer test follows the same
 * order of calls: create names the archive, orderFile queues sources under entry names, compress
 * sets password, level and comment, and close writes the archive. The results are checked with the
 * external unzip and 7zz tools and read back with ZipArchiveReader. Every test writes under one
 * QTemporaryDir that lives for the whole run, and initTestCase builds the source tree at m_src
 * that many tests share. Some rows of a data-driven test build their inputs only when those inputs
 * are absent, so later rows reuse what earlier rows made.
 */
#include "ExternalTool.h"
#include "TestFiles.h"
#include "ZipFixtures.h"
#include "core/engines/restore/RestorePaths.h"
#include "core/engines/restore/ZipArchiveReader.h"
#include "core/engines/zip/ZipArchiveWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cstdio>
#include <sys/stat.h>

using namespace mirtavel;

namespace {

// Builds deterministic text from a 14-character alphabet. Since 7 divides 14, (i * 7 + seed) % 14
// alternates between two indices. With seed 1, i = 0 gives index 1 ('b') and i = 1 gives index 8
// (' '), so the output is "b b b …". With seed 3 the output is "d1d1…". The result compresses very
// well, and different seeds give different contents.
QByteArray contentFor(int seed, int size)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; i < size; ++i)
        bytes.append(static_cast<char>("abcdefgh 0123\n"[(i * 7 + seed) % 14]));
    return bytes;
}

// The salt that begins each entry's data, read from the local headers.
QSet<QByteArray> saltsOf(const QString& archive)
{
    const QByteArray bytes = readTestFile(archive);
    // Reads a little-endian field of `length` bytes, starting from the highest byte and shifting
    // each earlier one in below it. For example, the bytes 0x34 0x12 give 0x1234.
    const auto number = [&](qsizetype at, int length) {
        quint32 value = 0;
        for (int i = length - 1; i >= 0; --i)
            value = value << 8 | quint8(bytes.at(at + i));
        return qsizetype(value);
    };
    QSet<QByteArray> salts;
    // Walks the local file headers one after another and stops at the first offset that does not
    // start with the local-header signature, which is where the central directory begins.
    for (qsizetype at = 0; bytes.mid(at, 4) == QByteArray("PK\3\4", 4);) {
        // A local header has 30 fixed bytes, followed by the name (length at offset 26) and the
        // extra field (length at offset 28). The entry's data starts right after them.
        const qsizetype data = at + 30 + number(at + 26, 2) + number(at + 28, 2);
        // The first 16 bytes of each encrypted entry's data are its salt. The set removes
        // duplicates, so its size counts distinct salts.
        salts.insert(bytes.mid(data, 16));
        // Jumps past the data using the 4-byte compressed size stored at offset 18 of the local
        // header.
        at = data + number(at + 18, 4);
    }
    return salts;
}

// Returns the permission bits, including setuid, setgid and sticky, or 0 when stat fails. A
// missing file therefore never matches a real mode such as 0600.
mode_t modeOf(const QString& path)
{
    struct stat sb
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &sb) == 0 ? sb.st_mode & 07777 : 0;
}

} // namespace

// The slots run in declaration order and share m_dir, so a folder one slot creates can still be
// present in a later slot.
class TestZipArchive : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Root of the shared sources: a.txt (5000 bytes), sub/b.doc (70000 bytes) and the empty
    // sub/deeper/c. Later tests rely on these sizes, for example 5000 + 70000 in the progress
    // check.
    QString m_src;

    QString path(const QString& relative) const { return m_dir.filePath(relative); }

private slots:
    // Fails the whole run early if the temporary folder or either external tool is missing,
    // because nearly every test needs them.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(haveTool(QStringLiteral("unzip")));
        QVERIFY(haveTool(QStringLiteral("7zz")));
        m_src = path(QStringLiteral("src"));
        writeTestFile(m_src + QStringLiteral("/a.txt"), contentFor(1, 5000));
        writeTestFile(m_src + QStringLiteral("/sub/b.doc"), contentFor(2, 70000));
        writeTestFile(m_src + QStringLiteral("/sub/deeper/c"), QByteArray());
    }

    // Maps each level to the method abbreviation that zipinfo (unzip -Z) prints: stored, deflate
    // fast, deflate normal, and deflate maximum.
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
        // The backslashes in this entry name come back as slashes in the -Z1 listing below, so the
        // writer stores them as '/'.
        QCOMPARE(writer.orderFile(m_src + QStringLiteral("/sub/b.doc"),
                                  QStringLiteral("Root\\x\\b.doc")),
                 0);
        QCOMPARE(writer.orderFile(m_src + QStringLiteral("/a.txt"), QStringLiteral("Root/x/a.txt")),
                 0);
        QCOMPARE(
            writer.orderFile(m_src + QStringLiteral("/sub/deeper/c"), QStringLiteral("Root/c")), 0);
        // The non-ASCII comment checks that the archive comment survives the round trip and is
        // read back by unzip -z.
        QCOMPARE(writer.compress(QString(), level, QStringLiteral("Cópia diária")), 0);
        QCOMPARE(writer.close(), 0);
        // Both lists stay empty because every ordered source was present and unchanged when it was
        // read.
        QVERIFY(writer.leftOut().empty());
        QVERIFY(writer.changed().empty());

        const ToolResult test = runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive});
        QVERIFY2(test.exitCode == 0, qPrintable(test.output));
        const ToolResult names = runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
        // The listing follows the order of the orderFile calls, not the order of the names.
        QCOMPARE(names.output, QStringLiteral("Root/x/b.doc\nRoot/x/a.txt\nRoot/c\n"));
        // The method with the level told in the header's flags.
        const ToolResult details =
            runTool(QStringLiteral("unzip"), {QStringLiteral("-Z"), archive});
        const QStringList lines = details.output.split(QLatin1Char('\n'));
        const auto line = std::find_if(lines.begin(), lines.end(), [](const QString& l) {
            return l.endsWith(QStringLiteral(" Root/x/b.doc"));
        });
        // The method is matched with a space on each side so that it is taken as a whole token in
        // the zipinfo line.
        QVERIFY2(line != lines.end() &&
                     line->contains(QLatin1Char(' ') + method + QLatin1Char(' ')),
                 qPrintable(details.output));
        const ToolResult comment =
            runTool(QStringLiteral("unzip"), {QStringLiteral("-z"), archive});
        QVERIFY2(comment.output.contains(QStringLiteral("Cópia diária")),
                 qPrintable(comment.output));
        const ToolResult content =
            runTool(QStringLiteral("unzip"),
                    {QStringLiteral("-p"), archive, QStringLiteral("Root/x/b.doc")});
        // unzip -p sends the entry to standard output. The content is ASCII, so converting it to
        // UTF-8 gives back the exact bytes.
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
        // The fixed seed makes the 256 KiB pool the same on every run, so a failure can be
        // repeated.
        QByteArray pool(256 * 1024, Qt::Uninitialized);
        for (char& c : pool)
            c = static_cast<char>('a' + random.bounded(16));
        for (int i = 0; i < 300; ++i) {
            // There are 300 files of 120,000 + i bytes each, except file 150, which is 5 MiB
            // (5,242,880 bytes).
            const int size = i == 150 ? 5 << 20 : 120000 + i;
            QByteArray bytes;
            while (bytes.size() < size)
                bytes += pool.mid((i * 7919 + bytes.size()) % (pool.size() - 1));
            bytes.truncate(size);
            // The files are spread over seven folders, d0 to d6, so the entry names have several
            // prefixes.
            const QString name = QStringLiteral("d%1/f%2.bin").arg(i % 7).arg(i);
            writeTestFile(folder + QLatin1Char('/') + name, bytes);
            QCOMPARE(writer.orderFile(folder + QLatin1Char('/') + name, name), 0);
            names << name;
        }
        QCOMPARE(writer.compress(QString(), kZipFastest, QString()), 0);
        QCOMPARE(writer.close(), 0);

        QVERIFY(runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}).exitCode == 0);
        // The listing must match the order of the orderFile calls exactly.
        QCOMPARE(runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive}).output,
                 names.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        ZipArchiveReader reader;
        QCOMPARE(reader.open(archive), 0);
        QCOMPARE(reader.extractAll(path(QStringLiteral("many-out"))), 0);
        // Each extracted file is compared byte for byte with its source.
        for (const QString& name : names)
            QCOMPARE(readTestFile(path(QStringLiteral("many-out/")) + name),
                     readTestFile(folder + QLatin1Char('/') + name));
    }

    // Every entry kind: empty, tiny (no checksum stored), compressible, a file
    // of several pieces, a link.
    void encryptsWithAes_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("password");
        QTest::newRow("deflated") << int(kZipNormal) << QStringLiteral("s3cr3t");
        QTest::newRow("stored") << int(kZipStore) << QStringLiteral("s3cr3t");
        QTest::newRow("password longer than a hash block")
            << int(kZipFastest) << QStringLiteral("long pass phrase ").repeated(5);
    }
    void encryptsWithAes()
    {
        QFETCH(int, level);
        QFETCH(QString, password);
        const QString folder = path(QStringLiteral("secret-src"));
        const QString large = folder + QStringLiteral("/large.bin");
        // Only the first data row creates these files. Later rows reuse them, and QFile::link
        // would fail if the link already existed.
        if (!QFileInfo::exists(large)) {
            writeTestFile(large, contentFor(3, 5 << 20));
            writeTestFile(folder + QStringLiteral("/empty"), QByteArray());
            writeTestFile(folder + QStringLiteral("/tiny"), "twelve bytes");
            // The link's target is the relative name "tiny". After extraction it must resolve to
            // the extracted tiny in the same folder.
            QVERIFY(QFile::link(QStringLiteral("tiny"), folder + QStringLiteral("/link")));
        }
        const QStringList names = {QStringLiteral("large.bin"), QStringLiteral("empty"),
                                   QStringLiteral("tiny"), QStringLiteral("link")};
        const QString archive = path(QStringLiteral("secret.zip"));
        ZipArchiveWriter writer;
        QCOMPARE(writer.create(archive), 0);
        // b.doc plus the four names below gives five entries.
        QCOMPARE(writer.orderFile(m_src + QStringLiteral("/sub/b.doc"), QStringLiteral("b.doc")),
                 0);
        for (const QString& name : names)
            QCOMPARE(writer.orderFile(folder + QLatin1Char('/') + name, name), 0);
        QCOMPARE(writer.compress(password, level, QString()), 0);
        QCOMPARE(writer.close(), 0);

        // 7zz takes the password joined to -p, with no space between them.
        const QString right = QStringLiteral("-p") + password;
        const ToolResult test =
            runTool(QStringLiteral("7zz"), {QStringLiteral("t"), right, archive});
        QVERIFY2(test.exitCode == 0, qPrintable(test.output));
        const ToolResult details =
            runTool(QStringLiteral("7zz"), {QStringLiteral("l"), QStringLiteral("-slt"), archive});
        // Every entry, including the empty file and the link, is reported as AES-256. That gives
        // five, one for each ordered source.
        QCOMPARE(details.output.count(QStringLiteral("Method = AES-256")), 5);
        QVERIFY(runTool(QStringLiteral("7zz"),
                        {QStringLiteral("t"), QStringLiteral("-pwrong"), archive})
                    .exitCode != 0);
        // Five distinct salts for five entries means no two entries share a salt.
        QCOMPARE(saltsOf(archive).size(), 5);

        ZipArchiveReader reader;
        QCOMPARE(reader.open(archive), 0);
        QVERIFY(reader.anyEncrypted());
        // The folder name includes the level, so each row extracts into its own folder even though
        // every row rewrites the same secret.zip.
        const QString out = path(QStringLiteral("secret-out-%1").arg(level));
        // The wrong and the missing password each fail with their own error text before the
        // correct password is tried.
        QVERIFY(reader.extractAll(out + QStringLiteral("-wrong"), QStringLiteral("nope")) != 0);
        QCOMPARE(reader.lastErrorText(), QStringLiteral("Wrong password provided"));
        QVERIFY(reader.extractAll(out + QStringLiteral("-none")) != 0);
        QCOMPARE(reader.lastErrorText(), QStringLiteral("No password provided"));
        QCOMPARE(reader.extractAll(out, password), 0);
        QCOMPARE(readTestFile(out + QStringLiteral("/b.doc")),
                 readTestFile(m_src + QStringLiteral("/sub/b.doc")));
        for (const QString& name : names)
            QCOMPARE(readTestFile(out + QLatin1Char('/') + name),
                     readTestFile(folder + QLatin1Char('/') + name));
        // The link comes back as a link that resolves to the extracted tiny, not as a copy of
        // tiny's content.
        QCOMPARE(QFileInfo(out + QStringLiteral("/link")).symLinkTarget(),
                 out + QStringLiteral("/tiny"));
    }

    void keepsModesTimesAndLinks_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << QString();
        QTest::newRow("encrypted") << QStringLiteral("s3cr3t");
    }
    void keepsModesTimesAndLinks()
    {
        QFETCH(QString, password);
        const QString folder = path(QStringLiteral("modes"));
        // The time is at an even second, which the ZIP header's DOS time, kept in 2-second steps,
        // can hold exactly.
        const QDateTime when(QDate(2021, 3, 4), QTime(5, 6, 8));
        // Each case pairs the permissions set on a source file with the mode string zipinfo must
        // print for its entry.
        struct Case
        {
            QString name;
            QFile::Permissions permissions;
            QString zipinfoMode;
        };
        const Case cases[] = {
            {QStringLiteral("diary"), QFile::ReadOwner | QFile::WriteOwner,
             QStringLiteral("-rw-------")},
            {QStringLiteral("tool"),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                 QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther,
             QStringLiteral("-rwxr-xr-x")},
        };
        // Both data rows share this folder, so it is built only once.
        if (!QFileInfo::exists(folder)) {
            for (const Case& c : cases) {
                const QString file = folder + QLatin1Char('/') + c.name;
                writeTestFile(file, c.name.toUtf8().repeated(50));
                QFile(file).setPermissions(c.permissions);
                QFile touched(file);
                // Opening ReadWrite needs owner write permission, which both cases keep. The
                // modification time is set after the permissions, so nothing changes it
                // afterwards.
                QVERIFY(touched.open(QIODevice::ReadWrite));
                QVERIFY(touched.setFileTime(when, QFileDevice::FileModificationTime));
            }
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
            // One link points to a file and one to a folder. By default both are archived as
            // links.
            QVERIFY(QFile::link(QStringLiteral("diary"), folder + QStringLiteral("/to-file")));
            QVERIFY(QFile::link(QStringLiteral("sub"), folder + QStringLiteral("/to-folder")));
        }
        const QString archive = path(QStringLiteral("modes.zip"));
        ZipArchiveWriter writer;
        QCOMPARE(writer.create(archive), 0);
        for (const QString& name : {QStringLiteral("diary"), QStringLiteral("tool"),
                                    QStringLiteral("to-file"), QStringLiteral("to-folder")})
            QCOMPARE(writer.orderFile(folder + QLatin1Char('/') + name, name), 0);
        // With Links::Follow, the entry "followed" stores the content and mode of the file the
        // link points to, not the link itself.
        QCOMPARE(writer.orderFile(folder + QStringLiteral("/to-file"), QStringLiteral("followed"),
                                  ZipArchiveWriter::Links::Follow),
                 0);
        QCOMPARE(writer.compress(password, kZipNormal, QString()), 0);
        QCOMPARE(writer.close(), 0);
        // The finished archive is readable and writable by its owner only.
        QCOMPARE(modeOf(archive), mode_t(0600));

        const QString listing =
            runTool(QStringLiteral("unzip"), {QStringLiteral("-Z"), archive}).output;
        const auto lineOf = [&](const QString& name) {
            for (const QString& line : listing.split(QLatin1Char('\n')))
                if (line.endsWith(QLatin1Char(' ') + name))
                    return line;
            return QString();
        };
        for (const Case& c : cases)
            QVERIFY2(lineOf(c.name).startsWith(c.zipinfoMode), qPrintable(listing));
        QVERIFY2(lineOf(QStringLiteral("to-file")).startsWith(QStringLiteral("lrwxrwxrwx")),
                 qPrintable(listing));
        QVERIFY(lineOf(QStringLiteral("to-folder")).startsWith(QStringLiteral("lrwxrwxrwx")));
        QVERIFY(lineOf(QStringLiteral("followed")).startsWith(QStringLiteral("-rw-------")));
        const QString details =
            runTool(QStringLiteral("7zz"), {QStringLiteral("l"), QStringLiteral("-slt"), archive})
                .output;
        // Exactly three entries carry the set time: diary, tool, and "followed", which takes its
        // target's time. The two links keep their own times.
        QCOMPARE(details.count(QStringLiteral("Modified = ") +
                               when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
                 3);

        ZipArchiveReader reader;
        QCOMPARE(reader.open(archive), 0);
        // The password is appended to the folder name, so the plain row ("modes-out") and the
        // encrypted row extract to different folders.
        const QString out = path(QStringLiteral("modes-out") + password);
        QCOMPARE(reader.extractAll(out, password), 0);
        // The link to the folder comes back as a link that resolves to the extracted sub folder.
        QCOMPARE(QFileInfo(out + QStringLiteral("/to-folder")).symLinkTarget(),
                 out + QStringLiteral("/sub"));
        QCOMPARE(readTestFile(out + QStringLiteral("/followed")),
                 readTestFile(folder + QStringLiteral("/diary")));
    }

    // Past 65,535 entries the end of the archive needs its 64-bit form.
    void manyEntries()
    {
        const QString archive = path(QStringLiteral("entries.zip"));
        ZipArchiveWriter writer;
        QCOMPARE(writer.create(archive), 0);
        // The same empty file is queued under 70000 names from "0" to "69999".
        const QString file = m_src + QStringLiteral("/sub/deeper/c");
        for (int i = 0; i < 70000; ++i)
            QCOMPARE(writer.orderFile(file, QString::number(i)), 0);
        QCOMPARE(writer.compress(QString(), kZipStore, QStringLiteral("many")), 0);
        QCOMPARE(writer.close(), 0);
        QCOMPARE(runTool(QStringLiteral("7zz"), {QStringLiteral("t"), archive}).exitCode, 0);
        ZipArchiveReader reader;
        QCOMPARE(reader.open(archive), 0);
        QCOMPARE(reader.totalFiles(), 70000);
        // The last index holds the last ordered name, which shows the order survives the 64-bit
        // end record.
        QCOMPARE(reader.fileName(69999), QStringLiteral("69999"));
    }

    void refusesWhatCannotBeRead()
    {
        ZipArchiveWriter writer;
        QCOMPARE(writer.create(path(QStringLiteral("refuse.zip"))), 0);
        // orderFile checks the source at once. A missing path fails with ZIP_ER_OPEN, and the
        // error text includes the system's message.
        QCOMPARE(writer.orderFile(path(QStringLiteral("nothing-here")), QStringLiteral("a")),
                 int(ZIP_ER_OPEN));
        QVERIFY2(writer.lastErrorText().contains(QStringLiteral("No such file")),
                 qPrintable(writer.lastErrorText()));
        // A folder queued under a name without a trailing slash is refused with the same code.
        // allFilesGoneKeepsThePreviousArchive queues a folder as "kept/" and it is accepted.
        QCOMPARE(writer.orderFile(m_src, QStringLiteral("b")), int(ZIP_ER_OPEN));
    }

    void duplicateEntries()
    {
        const QString archive = path(QStringLiteral("dup.zip"));
        ZipArchiveWriter writer;
        QCOMPARE(writer.create(archive), 0);
        const QString file = m_src + QStringLiteral("/a.txt");
        // Queuing the same source under the same name twice succeeds and gives a single entry.
        QCOMPARE(writer.orderFile(file, QStringLiteral("Root/a.txt")), 0);
        QCOMPARE(writer.orderFile(file, QStringLiteral("Root/a.txt")), 0);
        // A different source under a name already taken fails with ZIP_ER_EXISTS and does not
        // replace the first one.
        QCOMPARE(
            writer.orderFile(m_src + QStringLiteral("/sub/b.doc"), QStringLiteral("Root/a.txt")),
            int(ZIP_ER_EXISTS));
        QCOMPARE(writer.compress(QString(), kZipNormal, QString()), 0);
        QCOMPARE(writer.close(), 0);
        QCOMPARE(runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive}).output,
                 QStringLiteral("Root/a.txt\n"));
    }

    void leavesOutFilesGoneBeforeClose_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << QString();
        QTest::newRow("encrypted") << QStringLiteral("s3cr3t");
    }
    void leavesOutFilesGoneBeforeClose()
    {
        QFETCH(QString, password);
        const QString doomed = path(QStringLiteral("doomed.txt"));
        writeTestFile(doomed, "soon gone");
        const QString archive = path(QStringLiteral("gone.zip"));
        ZipArchiveWriter writer;
        // Every progress report is recorded, so the final totals can be checked after close.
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
        QCOMPARE(writer.compress(password, kZipNormal, QString()), 0);
        // The file is deleted after compress has returned. It is only opened during close, which
        // leaves it out instead of failing.
        QVERIFY(QFile::remove(doomed));
        QCOMPARE(writer.close(), 0);

        QCOMPARE(writer.leftOut().size(), std::size_t(1));
        QCOMPARE(writer.leftOut().front().entryName, QStringLiteral("Root/doomed.txt"));
        // A source that cannot be opened at close time is reported with ZIP_ER_OPEN under its
        // entry name.
        QCOMPARE(writer.leftOut().front().errorNumber, int(ZIP_ER_OPEN));
        QCOMPARE(runTool(QStringLiteral("7zz"),
                         {QStringLiteral("t"), QStringLiteral("-p") + password, archive})
                     .exitCode,
                 0);
        QCOMPARE(runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive}).output,
                 QStringLiteral("Root/a.txt\nRoot/b.doc\n"));
        QVERIFY(!progress.empty());
        // The totals count only the two files written: 5000 bytes of a.txt plus 70000 bytes of
        // b.doc. The missing file adds nothing.
        QCOMPARE(progress.back().filesDone, 2);
        QCOMPARE(progress.back().bytesDone, 5000 + 70000);
    }

    // Here close runs without compress. The only queued file disappears, and the folder entry
    // alone does not count as content.
    void allFilesGoneKeepsThePreviousArchive()
    {
        const QString doomed = path(QStringLiteral("doomed-alone.txt"));
        writeTestFile(doomed, "soon gone");
        QVERIFY(QDir().mkpath(path(QStringLiteral("kept-folder"))));
        const QString archive = path(QStringLiteral("all-gone.zip"));
        writeTestFile(archive, "old");
        ZipArchiveWriter writer;
        QCOMPARE(writer.create(archive), 0);
        QCOMPARE(writer.orderFile(path(QStringLiteral("kept-folder")), QStringLiteral("kept/")), 0);
        QCOMPARE(writer.orderFile(doomed, QStringLiteral("doomed.txt")), 0);
        QVERIFY(QFile::remove(doomed));
        // With no file left to write, close fails with ZIP_ER_NOENT, keeps the old archive, and
        // removes its hidden temporary file.
        QCOMPARE(writer.close(), int(ZIP_ER_NOENT));
        QCOMPARE(writer.leftOut().size(), std::size_t(1));
        QCOMPARE(readTestFile(archive), QByteArray("old"));
        QCOMPARE(
            QDir(m_dir.path())
                .entryList({QStringLiteral(".all-gone.zip.mvzip-*")}, QDir::Files | QDir::Hidden),
            QStringList());
    }

    void fileGrowingAfterOrderingIsArchivedAtItsOrderedSize_data()
    {
        QTest::addColumn<int>("size");
        // The row sizes are 1000 bytes, 5 << 20 = 5,242,880 plus 123 bytes, and exactly 4 << 20 =
        // 4,194,304 bytes.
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
        // 3 MiB is appended after orderFile, so the file on disk is larger than its size at the
        // time it was queued.
        QVERIFY(more.open(QIODevice::Append));
        more.write(contentFor(5, 3 << 20));
        more.close();
        QCOMPARE(writer.compress(QString(), kZipNormal, QString()), 0);
        QCOMPARE(writer.close(), 0);
        // The growth is reported once in changed(), yet close still succeeds, and both the entry's
        // size and its content stay exactly what was queued.
        QCOMPARE(writer.changed().size(), std::size_t(1));
        QCOMPARE(runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}).exitCode, 0);
        ZipArchiveReader reader;
        QCOMPARE(reader.open(archive), 0);
        QCOMPARE(reader.fileSize(0), std::int64_t(size));
        QCOMPARE(reader.extractAll(path(QStringLiteral("grown"))), 0);
        QCOMPARE(readTestFile(path(QStringLiteral("grown/growing.log"))), first);
    }

    // An editor's save (a new file renamed over the old) or a cut between two
    // pieces of a file: the entry holds what was read from the one file opened,
    // whole and with its checksum, and the file is reported as changed.
    void fileChangedBetweenPiecesIsReported_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("password");
        QTest::newRow("saved under another name") << QStringLiteral("replace") << QString();
        QTest::newRow("saved under another name, encrypted")
            << QStringLiteral("replace") << QStringLiteral("s3cr3t");
        QTest::newRow("cut") << QStringLiteral("cut") << QString();
    }
    void fileChangedBetweenPiecesIsReported()
    {
        QFETCH(QString, change);
        QFETCH(QString, password);
        // Each row works in a folder named after its data tag, so the rows' sources and archives
        // do not collide.
        const QString folder =
            path(QStringLiteral("changing-") + QString::fromUtf8(QTest::currentDataTag()));
        const QString edited = folder + QStringLiteral("/report.odt");
        // At 5,242,880 + 123 bytes, the file is large enough to span several read pieces.
        const QByteArray old = contentFor(6, (5 << 20) + 123);
        writeTestFile(edited, old);
        const QString archive = folder + QStringLiteral(".zip");
        ZipArchiveWriter writer;
        // The exchange lets only the first call for this file at offset 0 make the change. Being
        // atomic keeps it well defined from whichever thread calls the hook.
        std::atomic<bool> done = false;
        // The hook is given the source path and the offset of each piece about to be read. The
        // change happens just before the first piece of the edited file.
        writer.setPieceReadHook([&](const QString& source, std::int64_t offset) {
            if (source != edited || offset != 0 || done.exchange(true))
                return;
            if (change == QLatin1String("cut")) {
                // "cut" shrinks the file to 1000 bytes while the writer is reading it.
                QFile::resize(edited, 1000);
            } else {
                // "replace" writes different 3 MiB content to a new file and renames it over the
                // old name. On POSIX, a file already open still refers to the old content, so the
                // entry keeps the old bytes.
                writeTestFile(edited + QStringLiteral(".new"), contentFor(7, 3 << 20));
                // As an editor saves: over the old name, which QFile::rename refuses.
                std::rename(QFile::encodeName(edited + QStringLiteral(".new")).constData(),
                            QFile::encodeName(edited).constData());
            }
        });
        QCOMPARE(writer.create(archive), 0);
        QCOMPARE(writer.orderFile(m_src + QStringLiteral("/a.txt"), QStringLiteral("a.txt")), 0);
        QCOMPARE(writer.orderFile(edited, QStringLiteral("Root/report.odt")), 0);
        QCOMPARE(writer.compress(password, kZipNormal, QString()), 0);
        QCOMPARE(writer.close(), 0);

        // Checks that the hook really fired. Otherwise the changed() checks below would test
        // nothing.
        QVERIFY(done);
        QCOMPARE(writer.changed().size(), std::size_t(1));
        QCOMPARE(writer.changed().front().sourcePath, edited);
        QCOMPARE(writer.changed().front().entryName, QStringLiteral("Root/report.odt"));
        const ToolResult test = runTool(
            QStringLiteral("7zz"), {QStringLiteral("t"), QStringLiteral("-p") + password, archive});
        QVERIFY2(test.exitCode == 0, qPrintable(test.output));
        // unzip checks only the plain row. The encrypted row relies on 7zz above.
        if (password.isEmpty()) {
            const ToolResult unzip =
                runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive});
            QVERIFY2(unzip.exitCode == 0, qPrintable(unzip.output));
        }
        ZipArchiveReader reader;
        QCOMPARE(reader.open(archive), 0);
        const QString out = folder + QStringLiteral("-out");
        QCOMPARE(reader.extractAll(out, password), 0);
        const QByteArray stored = readTestFile(out + QStringLiteral("/Root/report.odt"));
        if (change == QLatin1String("cut")) {
            // The pieces read before the cut are whole; those after it hold nothing.
            QCOMPARE(stored, old.left(stored.size()));
        } else {
            // After "replace", the entry holds the whole original content, even though the name
            // now refers to other data.
            QCOMPARE(stored, old);
        }
    }

    // Stopped before the first file, or in the middle of an encrypted one of
    // several pieces.
    void stoppedCloseKeepsPreviousArchive_data()
    {
        QTest::addColumn<int>("filesBeforeStop");
        // Row 0 stops before any file is written. Row 1 stops partway through.
        QTest::newRow("at once") << 0;
        QTest::newRow("in the middle") << 1;
    }
    void stoppedCloseKeepsPreviousArchive()
    {
        QFETCH(int, filesBeforeStop);
        const QString folder = path(QStringLiteral("keep%1").arg(filesBeforeStop));
        QVERIFY(QDir().mkpath(folder));
        const QString archive = folder + QStringLiteral("/BackUp14.ZIP");
        writeTestFile(archive, "previous archive bytes");
        const QString large = path(QStringLiteral("stop-large.bin"));
        // The 9 MiB file is written with an encryption password below, so the stop in row 1 can
        // fall inside an encrypted file of several pieces.
        writeTestFile(large, contentFor(4, 9 << 20));

        ZipArchiveWriter writer;
        int asked = 0;
        // The counter is compared before it is incremented. In row 0 the very first check (0 >= 0)
        // cancels. In row 1 checks 0 and 1 pass and the third check cancels.
        writer.setCancelCheck([&] { return asked++ >= filesBeforeStop * 2; });
        QCOMPARE(writer.create(archive), 0);
        QCOMPARE(writer.orderFile(m_src + QStringLiteral("/a.txt"), QStringLiteral("Root/a.txt")),
                 0);
        QCOMPARE(writer.orderFile(large, QStringLiteral("Root/large.bin")), 0);
        QCOMPARE(writer.compress(QStringLiteral("s3cr3t"), kZipNormal, QString()), 0);
        // A cancel fails close with ZIP_ER_CANCELLED and its own error text.
        QCOMPARE(writer.close(), int(ZIP_ER_CANCELLED));
        QCOMPARE(writer.lastErrorText(), QStringLiteral("Operation cancelled"));
        // The archive ended with its password: it cannot be written again
        // without one.
        QCOMPARE(writer.close(), int(ZIP_ER_INVAL));
        // After a cancel, the previous archive is untouched and its temporary file is gone,
        // leaving only the original in the folder.
        QCOMPARE(readTestFile(archive), QByteArray("previous archive bytes"));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("BackUp14.ZIP")});
    }

    // The temporary archive of a killed run is private, and the next run
    // removes it, and only it.
    void killedWriteKeepsPreviousArchive()
    {
        const QString folder = path(QStringLiteral("killed"));
        QVERIFY(QDir().mkpath(folder));
        const QString archive = folder + QStringLiteral("/BackUp9.ZIP");
        writeTestFile(archive, "previous archive bytes");
        // Each decoy differs from the writer's temporary pattern in one way, as its inline note
        // says. None of them may be removed.
        const QStringList othersFiles = {
            QStringLiteral(".BackUp9.ZIP.mvzip-abc"),   // not our pattern
            QStringLiteral("BackUp9.ZIP.mvzip-ABCDEF"), // not hidden
            QStringLiteral(".notes.txt.mvzip-ABCDEF"),  // ours by name, not by content
            QStringLiteral("BackUp9.ZIP.Xy12Ab"),       // any other program's
        };
        for (const QString& name : othersFiles)
            writeTestFile(folder + QLatin1Char('/') + name, "a user's own words");
        QProcess helper;
        // The helper process writes the archive from the two shared sources. It prints "writing"
        // and is then killed, so it gets no chance to clean up.
        helper.start(QStringLiteral(ZIP_KILL_HELPER), {archive, m_src + QStringLiteral("/a.txt"),
                                                       m_src + QStringLiteral("/sub/b.doc")});
        QVERIFY(helper.waitForReadyRead(30000));
        QCOMPARE(helper.readAll(), QByteArray("writing\n"));
        const QStringList during = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        // Besides the decoys, the folder holds the old archive and the helper's temporary file.
        QCOMPARE(during.size(), othersFiles.size() + 2); // the old one and the one in progress
        // The temporary file is found by its exact pattern: hidden, the archive name, ".mvzip-"
        // and six word characters. If none matches, value(0) is empty and the mode check below
        // fails.
        const QString temporary =
            folder + QLatin1Char('/') +
            during.filter(QRegularExpression(QStringLiteral("^\\.BackUp9\\.ZIP\\.mvzip-\\w{6}$")))
                .value(0);
        // The temporary file is private to its owner from the start.
        QCOMPARE(modeOf(temporary), mode_t(0600));
        // A writer still at work keeps its file.
        ZipArchiveWriter other;
        // A second writer's create, run while the helper is alive, must leave the helper's
        // temporary file in place.
        QCOMPARE(other.create(archive), 0);
        QVERIFY(QFileInfo::exists(temporary));

        helper.kill();
        QVERIFY(helper.waitForFinished(30000));
        // The kill leaves the old archive intact and the temporary file behind.
        QCOMPARE(readTestFile(archive), QByteArray("previous archive bytes"));
        QVERIFY(QFileInfo::exists(temporary));
        ZipArchiveWriter next;
        // Once its process is dead, the next create removes the leftover temporary file.
        QCOMPARE(next.create(archive), 0);
        QVERIFY(!QFileInfo::exists(temporary));
        // Only the decoys and the archive remain. The two creates added no file to the folder.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), othersFiles.size() + 1);
    }

    void emptyArchiveReplacesOld()
    {
        const QString archive = path(QStringLiteral("empty.zip"));
        writeTestFile(archive, "old");
        ZipArchiveWriter writer;
        QCOMPARE(writer.create(archive), 0);
        // Nothing was queued, so close succeeds and writes a valid empty archive that replaces the
        // old one. This differs from allFilesGoneKeepsThePreviousArchive, where queued files
        // vanished.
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
        // Each pair is an entry name and its content. The names mix backslashes and slashes, and
        // "Dir/" is a folder entry.
        makeForeignArchive(archive, {{"Drive_C\\Docs\\a.doc", "12345"},
                                     {"LAN/srv/dados/tar.tar.gz", QByteArray(2000, 'x')},
                                     {"top", ""},
                                     {"Dir/", ""}});
        ZipArchiveReader reader;
        QCOMPARE(reader.open(archive), 0);
        QCOMPARE(reader.totalFiles(), 4);
        // fileName is the last part of the name, fileExt is the text after its last dot ("gz" for
        // tar.tar.gz), filePath is the folder part with slashes, and fileSize is the stored
        // length. Top-level names have an empty path and extension.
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
        // The folder entry is extracted as a folder, not as an empty file.
        QVERIFY(QFileInfo(path(QStringLiteral("foreign-out/Dir"))).isDir());
    }

    void openFailureGivesLibraryText()
    {
        writeTestFile(path(QStringLiteral("not-a.zip")), "this is no archive at all, just text");
        ZipArchiveReader reader;
        // Each open failure returns libzip's error code, and lastErrorText carries libzip's
        // message for it.
        QCOMPARE(reader.open(path(QStringLiteral("not-a.zip"))), int(ZIP_ER_NOZIP));
        QCOMPARE(reader.lastErrorText(), QStringLiteral("Not a zip archive"));
        QCOMPARE(reader.open(path(QStringLiteral("missing.zip"))), int(ZIP_ER_NOENT));
    }

    void refusesHostileEntries()
    {
        const QString archive = path(QStringLiteral("hostile.zip"));
        // Of these entries, five must be refused: the absolute path, the climb "../", the
        // backslash climb, the drive letter, and the link leading out. inner-link is an ordinary
        // empty file.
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
        QVERIFY(reader.extractAll(target) != 0);
        QCOMPARE(reader.refused().size(), 5);
        QVERIFY(reader.lastErrorText().contains(QStringLiteral("../evil-up.txt")));
        QCOMPARE(readTestFile(target + QStringLiteral("/good/ok.txt")), QByteArray("fine"));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/mirtavel-abs-evil.txt")));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("jail/evil-up.txt"))));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("evil-back.txt"))));
        QVERIFY(!QFileInfo(target + QStringLiteral("/good/out-link")).isSymLink());
        // The parent folder "jail" holds only "in", so nothing was written one level up.
        QCOMPARE(
            QDir(path(QStringLiteral("jail"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("in")});
    }

    void keepsLinksThatStayInside()
    {
        const QString archive = path(QStringLiteral("links.zip"));
        // A link to a sibling file inside the target is kept as a link.
        makeForeignArchive(archive, {{"d/file.txt", "data"}}, {{"d/link", "file.txt"}});
        ZipArchiveReader reader;
        QCOMPARE(reader.open(archive), 0);
        QCOMPARE(reader.extractAll(path(QStringLiteral("links-out"))), 0);
        QCOMPARE(QFileInfo(path(QStringLiteral("links-out/d/link"))).symLinkTarget(),
                 path(QStringLiteral("links-out/d/file.txt")));
    }

    void refusesLinksThatCouldLeadOut()
    {
        const QString archive = path(QStringLiteral("sly.zip"));
        // "x" points at its own folder and is kept. "etc" climbs above the target even when x
        // counts as a real folder. "up" has a zero byte in its target. "via" would resolve to
        // file.txt inside the target, but it is still refused.
        makeForeignArchive(archive, {{"file.txt", "data"}},
                           {{"x", "."},
                            {"etc", "x/x/x/../../../../../../etc"},
                            {"up", QByteArray("..\0hidden", 9)},
                            {"via", "x/file.txt"}});
        ZipArchiveReader reader;
        QCOMPARE(reader.open(archive), 0);
        const QString target = path(QStringLiteral("sly"));
        QVERIFY(reader.extractAll(target) != 0);
        // The three refused are etc, up and via. x and file.txt are still extracted.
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

    // safeRelativePath returns the name with slashes normalized and "." and empty parts dropped,
    // or an empty string when the name is absolute, has a drive letter, or climbs above the root.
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
        // "..b" is an ordinary name, not a step up, so it is kept.
        QTest::newRow("dotdot name kept") << QStringLiteral("a/..b") << QStringLiteral("a/..b");
    }
    void safeRelativePaths()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(safeRelativePath(name), expected);
    }
};

// Runs the slots in declaration order with a QCoreApplication in place, unlike the app-less main
// of the AES tests.
QTEST_GUILESS_MAIN(TestZipArchive)
#include "tst_ziparchive.moc"
