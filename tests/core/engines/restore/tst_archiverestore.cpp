/*
 * Tests archive restoring in its forms: extracting chosen entries to a folder or back to their
 * original places, and testing entries without writing them. It also covers the guards on names,
 * links, free space, passwords and cancelling. Each case builds a zip with libzip through
 * makeArchive. Some cases then edit its bytes to give an entry a bad CRC, a false listed size or
 * another password's verifier. Each then calls restoreArchive and compares the tree written (from
 * treeOf), the failures and the counts. Other cases use archives written by the zip and 7zz
 * programs, and one mounts a small tmpfs, which needs root. The umask is 022 for the whole run and
 * is put back at the end.
 */
#include "ExternalTool.h"
#include "TestFiles.h"
#include "core/engines/restore/ArchiveRestore.h"
#include "core/engines/restore/ZipArchiveReader.h"
#include "core/text/FormatSize.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <openssl/evp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <zip.h>

using namespace mirtavel;

namespace {

// One entry of a test archive. `mode` holds the Unix type and bits as stored;
// 0 stores none, as an archive made on another system.
struct Entry
{
    // Stored raw through ZIP_FL_ENC_RAW, so backslashes and ".." stay in the archive as written.
    QByteArray name;
    // For a link entry (mode S_IFLNK) this is the link target.
    QByteArray data;
    // Goes into the high 16 bits of the external attributes, with the Unix host set; 0 marks the
    // entry as made on DOS, with no Unix bits.
    unsigned mode = 0;
    bool stored = false;      // kept uncompressed, so a byte of it can be damaged in place
    std::time_t modified = 0; // 0 leaves the library's own
};

// Writes `entries` to a new zip at `path`, replacing any file there; when `password` is given,
// each entry is encrypted with AES-256. libzip reads buffer sources only at zip_close, so the data
// must live until then; it does, since it belongs to the caller's list.
void makeArchive(const QString& path, const QList<Entry>& entries, const char* password = nullptr)
{
    int error = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(archive);
    for (const Entry& entry : entries) {
        zip_source_t* source =
            zip_source_buffer(archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
        const zip_int64_t index =
            zip_file_add(archive, entry.name.constData(), source, ZIP_FL_ENC_RAW);
        QVERIFY(index >= 0);
        const auto i = zip_uint64_t(index);
        // Unix hosts keep st_mode in the high half of the external attributes; for example,
        // 0100644 is a regular file with rw-r--r--.
        QCOMPARE(zip_file_set_external_attributes(archive, i, 0,
                                                  entry.mode ? ZIP_OPSYS_UNIX : ZIP_OPSYS_DOS,
                                                  zip_uint32_t(entry.mode) << 16),
                 0);
        if (entry.stored)
            QCOMPARE(zip_set_file_compression(archive, i, ZIP_CM_STORE, 0), 0);
        if (entry.modified)
            QCOMPARE(zip_file_set_mtime(archive, i, entry.modified, 0), 0);
        if (password)
            QCOMPARE(zip_file_set_encryption(archive, i, ZIP_EM_AES_256, password), 0);
    }
    QCOMPARE(zip_close(archive), 0);
}

// Flips one byte of an archive where `marker` first appears.
void damage(const QString& path, const QByteArray& marker)
{
    QByteArray bytes = readTestFile(path);
    const qsizetype at = bytes.indexOf(marker);
    QVERIFY(at >= 0);
    // XOR with 0x55 always changes the byte, so the entry no longer matches its CRC.
    bytes[at] = char(bytes.at(at) ^ 0x55);
    QVERIFY(writeTestFile(path, bytes));
}

// Makes the central directory list `name` with `size` bytes, whatever it holds.
void listSizeAs(const QString& path, const QByteArray& name, quint32 size)
{
    QByteArray bytes = readTestFile(path);
    // Walks each central directory header (PK\1\2). The name starts 46 bytes in, and the 4-byte
    // little-endian uncompressed size 24 bytes in; 1000 is written as e8 03 00 00. Only this copy
    // changes, while the local header and the data stay as written.
    for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0;
         at = bytes.indexOf("PK\x01\x02", at + 4)) {
        if (bytes.mid(at + 46, name.size()) == name) {
            for (int i = 0; i < 4; ++i)
                bytes[at + 24 + i] = char((size >> (8 * i)) & 0xff);
            QVERIFY(writeTestFile(path, bytes));
            return;
        }
    }
    QFAIL("entry not found");
}

// Where the data of the entry `name` begins, after its local header.
qsizetype dataOffset(const QByteArray& archive, const QByteArray& name)
{
    const auto u16 = [&](qsizetype at) {
        // Little-endian 16-bit field at `at`.
        return qsizetype(quint8(archive.at(at))) | qsizetype(quint8(archive.at(at + 1))) << 8;
    };
    for (qsizetype at = archive.indexOf("PK\x03\x04"); at >= 0;
         at = archive.indexOf("PK\x03\x04", at + 4)) {
        // In a local header (PK\3\4), the name length is at 26, the extra field length at 28 and
        // the name at 30; data follows the name and the extra field. The function gives -1 when no
        // header carries the name.
        if (archive.mid(at + 30, u16(at + 26)) == name)
            return at + 30 + u16(at + 26) + u16(at + 28);
    }
    return -1;
}

// Gives the encrypted entry `name` the password verifier of `password`, as 1
// wrong password in 65,536 has it: its keys stay those of the right one.
void takeVerifierOf(const QString& path, const QByteArray& name, const QByteArray& password)
{
    QByteArray bytes = readTestFile(path);
    // For an AES entry the data starts with the salt (16 bytes for AES-256), then the 2-byte
    // verifier, then the encrypted bytes.
    const qsizetype salt = dataOffset(bytes, name);
    QVERIFY(salt > 0);
    unsigned char keys[66];
    // WinZip AES derives, with PBKDF2-HMAC-SHA1 over 1000 rounds, a 32-byte encryption key, a
    // 32-byte authentication key and the verifier in bytes 64 and 65. Only those last two are
    // written back.
    QCOMPARE(
        PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()),
                               reinterpret_cast<const unsigned char*>(bytes.constData()) + salt, 16,
                               1000, sizeof keys, keys),
        1);
    // If the wrong password's verifier already matched, the edit would change nothing and the case
    // would prove nothing.
    QVERIFY(bytes.at(salt + 16) != char(keys[64]) || bytes.at(salt + 17) != char(keys[65]));
    bytes[salt + 16] = char(keys[64]);
    bytes[salt + 17] = char(keys[65]);
    QVERIFY(writeTestFile(path, bytes));
}

// Bytes that hardly compress, so that reading them takes many pieces.
QByteArray noise(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // A fixed seed makes every call return the same bytes, so a test can rebuild a piece of them
    // to find in an archive.
    quint32 x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return bytes;
}

// Every path below `root`, relative and sorted, folders ending with "/".
QStringList treeOf(const QString& root)
{
    QStringList paths;
    // Hidden and system entries are listed too. Links are not followed, so a link to a folder
    // appears once, without "/", and nothing below it.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        paths << QDir(root).relativeFilePath(path) +
                     (info.isDir() && !info.isSymLink() ? QStringLiteral("/") : QString());
    }
    paths.sort();
    return paths;
}

// What a restore said about each entry, in its order.
QStringList storyOf(const RestoreResult& result)
{
    QStringList story;
    // Failures come first as "name kind reason", then restored and kept paths, then the counts;
    // comparing two stories checks both content and order.
    for (const RestoreFailure& failure : result.failures)
        story << QStringLiteral("%1 %2 %3")
                     .arg(failure.entryName)
                     .arg(failure.kind)
                     .arg(failure.reason);
    story << result.restored << result.kept;
    story << QStringLiteral("%1 of %2 entries, %3 bytes")
                 .arg(result.entriesRestored)
                 .arg(result.entriesTotal)
                 .arg(result.bytesRestored);
    return story;
}

QStringList failureNames(const RestoreResult& result)
{
    QStringList names;
    for (const RestoreFailure& failure : result.failures)
        names << failure.entryName;
    return names;
}

unsigned modeOf(const QString& path)
{
    struct stat info
    {
    };
    // lstat describes a link itself, not its target. Only the permission, setuid, setgid and
    // sticky bits are kept, and a missing path gives 0.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::time_t modifiedOf(const QString& path)
{
    struct stat info
    {
    };
    // Again lstat, so a link gives its own time.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mtime : 0;
}

// A small tmpfs mounted for as long as it lives; needs root.
class SmallDisk
{
public:
    // `size` is the tmpfs option string, such as "size=1m". Without root the mount fails and
    // mounted() is false, so the caller can skip.
    SmallDisk(const QString& path, const char* size) : m_path(QFile::encodeName(path))
    {
        QDir().mkpath(path);
        m_mounted = ::mount("tmpfs", m_path.constData(), "tmpfs", 0, size) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    // A copy would unmount the same path a second time.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_path;
    bool m_mounted = false;
};

} // namespace

class TestArchiveRestore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    mode_t m_oldUmask = 0;

    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    // An empty `entries` restores every entry.
    RestoreResult extract(const QString& archive, const QString& folder,
                          const QStringList& entries = {}, const RestoreHooks& hooks = {})
    {
        RestoreRequest request;
        request.archivePath = archive;
        request.folder = folder;
        request.entries = entries;
        return restoreArchive(request, hooks);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Modes expected below are written for umask 022; the old umask is kept to put back.
        m_oldUmask = ::umask(022);
    }
    void cleanupTestCase() { ::umask(m_oldUmask); }

    void extractsTheChosenEntries_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("notFound");
        // A full extract writes these ten paths, including folders made only because entries lie
        // below them.
        const QStringList everything = {"docs/",          "docs/a.txt", "docs/empty/", "docs/sub/",
                                        "docs/sub/b.txt", "docs2/",     "docs2/c.txt", "top.txt",
                                        "win/",           "win/d.txt"};
        QTest::newRow("all") << QStringList{} << everything << QStringList{};
        QTest::newRow("one entry")
            << QStringList{"docs/a.txt"} << QStringList{"docs/", "docs/a.txt"} << QStringList{};
        // "docs" selects that folder and all below it, but not docs2, whose name merely starts
        // with it.
        QTest::newRow("folder, not its namesake")
            << QStringList{"docs"}
            << QStringList{"docs/", "docs/a.txt", "docs/empty/", "docs/sub/", "docs/sub/b.txt"}
            << QStringList{};
        QTest::newRow("folder written with backslashes")
            << QStringList{"docs\\sub\\"} << QStringList{"docs/", "docs/sub/", "docs/sub/b.txt"}
            << QStringList{};
        // The stored name "win\d.txt" has its backslash read as a separator, and the leading "./"
        // of the request is dropped, so both mean win/d.txt.
        QTest::newRow("entry stored with backslashes")
            << QStringList{"./win/d.txt"} << QStringList{"win/", "win/d.txt"} << QStringList{};
        // "docs/a" matches no entry, not even as the start of docs/a.txt. It is listed as a
        // failure while top.txt is still restored.
        QTest::newRow("a name that is not there")
            << QStringList{"top.txt", "docs/a"} << QStringList{"top.txt"} << QStringList{"docs/a"};
    }
    void extractsTheChosenEntries()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, tree);
        QFETCH(QStringList, notFound);
        const QString archive = path(QStringLiteral("choose.zip"));
        makeArchive(archive, {{"docs/a.txt", "a"},
                              {"docs/sub/b.txt", "bb"},
                              {"docs/empty/", ""},
                              {"docs2/c.txt", "ccc"},
                              {"top.txt", "top"},
                              {"win\\d.txt", "dddd"}});
        const QString out =
            path(QStringLiteral("choose-") + QLatin1String(QTest::currentDataTag()));

        std::vector<RestoreProgress> progress;
        RestoreHooks hooks;
        hooks.progress = [&](const RestoreProgress& p) { progress.push_back(p); };
        const RestoreResult result = extract(archive, out, entries, hooks);
        QCOMPARE(treeOf(out), tree);
        QCOMPARE(failureNames(result), notFound);
        QCOMPARE(result.whole(), notFound.isEmpty());
        // The total counts only chosen entries that were found, so it equals the restored count
        // even when a name is missing.
        QCOMPARE(result.entriesRestored, result.entriesTotal);
        QVERIFY(!progress.empty());
        QCOMPARE(progress.back().entriesDone, progress.back().entriesTotal);
        QCOMPARE(progress.back().bytesDone, progress.back().bytesTotal);
        // The last report covers all bytes, and that total is what was written.
        QCOMPARE(progress.back().bytesTotal, result.bytesRestored);
        if (tree.contains(QStringLiteral("win/d.txt")))
            QCOMPARE(readTestFile(out + QStringLiteral("/win/d.txt")), QByteArray("dddd"));
    }

    // Back where they were saved from: a file already there is replaced or
    // kept by the rule, one saved elsewhere has no place here.
    void restoresToOriginalPlaces_data()
    {
        QTest::addColumn<int>("replace");
        QTest::addColumn<int>("onDisk"); // seconds from the entry's time; 0 for no file
        QTest::addColumn<bool>("restored");
        using R = RestoreRequest;
        QTest::newRow("missing, older rule") << int(R::ReplaceOlder) << 0 << true;
        QTest::newRow("older on disk, older rule") << int(R::ReplaceOlder) << -3600 << true;
        // A file one second older than the entry is still replaced under ReplaceOlder.
        QTest::newRow("same time, older rule") << int(R::ReplaceOlder) << -1 << true;
        QTest::newRow("newer on disk, older rule") << int(R::ReplaceOlder) << 3600 << false;
        QTest::newRow("older on disk, never") << int(R::ReplaceNever) << -3600 << false;
        QTest::newRow("missing, never") << int(R::ReplaceNever) << 0 << true;
        QTest::newRow("newer on disk, always") << int(R::ReplaceAlways) << 3600 << true;
    }
    void restoresToOriginalPlaces()
    {
        QFETCH(int, replace);
        QFETCH(int, onDisk);
        QFETCH(bool, restored);
        const QString home =
            path(QStringLiteral("original-") + QString::fromLatin1(QTest::currentDataTag()))
                .replace(QLatin1Char(' '), QLatin1Char('_'));
        const QString file = home + QStringLiteral("/Docs/a.txt");
        const auto saved = std::time_t(1700000000);
        const QString archive = home + QStringLiteral(".zip");
        // "Root" followed by an absolute path names a place to restore to, with a Unix mode and
        // the time `saved`. "Drive_C/..." must fail as NoPlace.
        makeArchive(archive, {{(QStringLiteral("Root") + file).toUtf8(), "from the backup", 0100644,
                               false, saved},
                              {"Drive_C/Docs/b.txt", "b"}});
        if (onDisk != 0) {
            QVERIFY(writeTestFile(file, "on disk"));
            // UTIME_OMIT leaves the access time alone; the modification time becomes saved +
            // onDisk.
            const struct timespec times[2] = {{0, UTIME_OMIT}, {saved + onDisk, 0}};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
        }

        RestoreRequest request;
        request.archivePath = archive;
        request.toOriginalPlaces = true;
        request.replace = RestoreRequest::Replace(replace);
        ZipArchiveReader reader;
        QCOMPARE(reader.open(archive), 0);
        // The file is listed whenever it is newer than the entry, whatever the rule, so the caller
        // can ask before restoring.
        QCOMPARE(filesNewerOnDisk(reader, request), onDisk > 0 ? QStringList{file} : QStringList{});
        // This overload takes a reader that is already open.
        const RestoreResult result = restoreArchive(reader, request);

        QCOMPARE(readTestFile(file), QByteArray(restored ? "from the backup" : "on disk"));
        QCOMPARE(result.restored, restored ? QStringList{file} : QStringList{});
        QCOMPARE(result.kept, restored ? QStringList{} : QStringList{file});
        QCOMPARE(failureNames(result), QStringList{QStringLiteral("Drive_C/Docs/b.txt")});
        QCOMPARE(result.failures.front().kind, RestoreFailure::NoPlace);
    }

    // A link of the user's own on the way (a folder moved elsewhere) is
    // followed; a link another user made is not.
    void originalPlacesFollowOnlyTrustedLinks()
    {
        const QString real = path(QStringLiteral("moved-docs"));
        QVERIFY(QDir().mkpath(real));
        const QString linked = path(QStringLiteral("docs-link"));
        QVERIFY(QFile::link(real, linked));
        const QString archive = path(QStringLiteral("linked.zip"));
        // The entry's original place lies through the link docs-link, which leads to moved-docs.
        makeArchive(archive,
                    {{(QStringLiteral("Root") + linked + QStringLiteral("/a.txt")).toUtf8(), "a"}});
        RestoreRequest request;
        request.archivePath = archive;
        request.toOriginalPlaces = true;
        const RestoreResult result = restoreArchive(request);
        QVERIFY2(result.whole(), qPrintable(failureNames(result).join(QLatin1Char(' '))));
        QCOMPARE(readTestFile(real + QStringLiteral("/a.txt")), QByteArray("a"));
        // The file was written through the link, and the link itself stays a link.
        QVERIFY(QFileInfo(linked).isSymLink());

        if (::geteuid() != 0)
            return; // only root can give a link to another user
        const QString foreign = path(QStringLiteral("foreign-link"));
        QVERIFY(QFile::link(real, foreign));
        // lchown gives the link itself, not its target, to another user id.
        QCOMPARE(::lchown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        makeArchive(
            archive,
            {{(QStringLiteral("Root") + foreign + QStringLiteral("/b.txt")).toUtf8(), "b"}});
        // The archive now holds an entry through the foreign link: it is refused, and nothing
        // reaches the real folder.
        const RestoreResult refused = restoreArchive(request);
        QCOMPARE(failureNames(refused),
                 QStringList{QStringLiteral("Root") + foreign + QStringLiteral("/b.txt")});
        QCOMPARE(refused.failures.front().kind, RestoreFailure::Refused);
        QVERIFY(!QFileInfo::exists(real + QStringLiteral("/b.txt")));
    }

    // Damaged entries, names that lead out and an entry bigger than it says:
    // each is listed, and every other entry is still restored.
    void goesOnPastFailingEntries()
    {
        const QString archive = path(QStringLiteral("mixed.zip"));
        // One entry per kind of failure, with good entries first and last.
        makeArchive(archive, {{"a.txt", "first"},
                              {"b.txt", "DAMAGE-ME stored bytes", 0, true},
                              {"../up.txt", "up"},
                              {"big.txt", QByteArray(100000, 'x')},
                              {"z.bin", noise(50000)},
                              {"short.txt", QByteArray(3000, 's')},
                              {"c.txt", "last"}});
        // b.txt is stored, so its marker appears in the archive as written.
        damage(archive, "DAMAGE-ME");
        // z.bin is deflated, but its noise hardly compresses, so a 16-byte piece of it is searched
        // for in the archive and damaged there.
        damage(archive, noise(50000).mid(20000, 16));
        // big.txt holds 100000 bytes but is listed as 1000; short.txt holds 3000 but is listed as
        // 4000.
        listSizeAs(archive, "big.txt", 1000);
        listSizeAs(archive, "short.txt", 4000);
        // The unzip program must also see the archive as damaged, which shows the edits took
        // effect.
        QVERIFY(runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}).exitCode != 0);

        const QString out = path(QStringLiteral("mixed"));
        const RestoreResult result = extract(archive, out);
        // Failures of single entries leave errorText empty; only a.txt and c.txt are written.
        QVERIFY(result.errorText.isEmpty());
        QCOMPARE(treeOf(out), (QStringList{"a.txt", "c.txt"}));
        QCOMPARE(failureNames(result),
                 (QStringList{"b.txt", "../up.txt", "big.txt", "z.bin", "short.txt"}));
        struct Expected
        {
            RestoreFailure::Kind kind;
            const char* words;
        };
        const Expected expected[] = {{RestoreFailure::Corrupt, "corrupt entry (CRC error)"},
                                     {RestoreFailure::Refused, "leads out of the folder"},
                                     {RestoreFailure::Corrupt, "more data than its size"},
                                     {RestoreFailure::Corrupt, "corrupt entry (CRC error)"},
                                     {RestoreFailure::Corrupt, "less data than its size"}};
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            QCOMPARE(result.failures.at(i).kind, expected[i].kind);
            QVERIFY2(result.failures.at(i).reason.contains(QLatin1String(expected[i].words)),
                     qPrintable(result.failures.at(i).reason));
        }
        QCOMPARE(readTestFile(out + QStringLiteral("/c.txt")), QByteArray("last"));
    }

    // What stands in the way of an entry is refused and named, and nothing is
    // written through it or in its place.
    void refusesWhatIsInTheWay_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("inTheWay"); // "file", or "link -> TARGET" of folder "d"
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("climbing out") << QByteArray("../up.txt") << QString()
                                      << int(RestoreFailure::Refused) << "leads out of the folder";
        QTest::newRow("absolute") << QByteArray("/tmp/mirtavel-abs.txt") << QString()
                                  << int(RestoreFailure::Refused) << "leads out of the folder";
        QTest::newRow("a file where a folder must be made")
            << QByteArray("d/x.txt") << "file" << int(RestoreFailure::NotWritten)
            << "d is not a folder";
        QTest::newRow("a link leading out where a folder must be made")
            << QByteArray("d/x.txt") << "link -> ../elsewhere" << int(RestoreFailure::Refused)
            << "d is a link, not a folder";
        QTest::newRow("a link leading inside where a folder must be made")
            << QByteArray("d/e/x.txt") << "link -> inner" << int(RestoreFailure::Refused)
            << "d is a link, not a folder";
    }
    void refusesWhatIsInTheWay()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, inTheWay);
        QFETCH(int, kind);
        QFETCH(QString, reason);
        const QString tag = QLatin1String(QTest::currentDataTag());
        const QString base = path(QStringLiteral("way-") + tag);
        const QString out = base + QStringLiteral("/out");
        // Every row has inner inside out and elsewhere beside it, whether or not a link uses them.
        QVERIFY(QDir().mkpath(out + QStringLiteral("/inner")));
        QVERIFY(QDir().mkpath(base + QStringLiteral("/elsewhere")));
        if (inTheWay == QLatin1String("file"))
            QVERIFY(writeTestFile(out + QStringLiteral("/d"), "a file"));
        else if (!inTheWay.isEmpty())
            QVERIFY(QFile::link(inTheWay.section(QStringLiteral(" -> "), 1), out + "/d"));
        // Afterwards the only addition may be out/fine.txt. This shows nothing was written through
        // the link, into elsewhere or inner, or in place of d.
        const QStringList before = treeOf(base);
        const QString archive = base + QStringLiteral(".zip");
        makeArchive(archive, {{entry, "x"}, {"fine.txt", "fine"}});

        const RestoreResult result = extract(archive, out);
        QCOMPARE(failureNames(result), QStringList{QString::fromUtf8(entry)});
        QCOMPARE(int(result.failures.front().kind), kind);
        QCOMPARE(result.failures.front().reason, reason);
        QStringList after = before + QStringList{QStringLiteral("out/fine.txt")};
        after.sort();
        QCOMPARE(treeOf(base), after);
        if (inTheWay == QLatin1String("file"))
            QCOMPARE(readTestFile(out + QStringLiteral("/d")), QByteArray("a file"));
        // The absolute row must not have written outside either.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/mirtavel-abs.txt")));
    }

    // A password is right once an entry reads back whole with it; its 2-byte
    // verifier alone lets 1 wrong password in 65,536 through.
    void provesThePasswordBeforeWriting_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("harm");
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<QStringList>("tree");
        // Only small.txt gets the verifier of "wrong". The wrong password passes that verifier but
        // does not read the entry back whole, and the other verifiers reject it. The restore stops
        // with the plain error and writes nothing.
        QTest::newRow("wrong password passing the smallest entry's verifier")
            << "wrong"
            << "verifier of one"
            << "Wrong password provided" << QStringList{};
        // Every verifier passes, yet no entry reads back whole, and the error says so.
        QTest::newRow("wrong password passing every verifier")
            << "wrong"
            << "verifier of all"
            << "Wrong password provided: no encrypted entry reads back whole with it"
            << QStringList{};
        // The first encrypted byte of small.txt is damaged. With the right password that entry
        // fails, but mid.txt and big.txt are restored.
        QTest::newRow("right password, its first entry damaged")
            << "right"
            << "damage" << QString()
            << QStringList{"docs/", "docs/big.txt", "docs/sub/", "docs/sub/mid.txt"};
    }
    void provesThePasswordBeforeWriting()
    {
        QFETCH(QString, password);
        QFETCH(QString, harm);
        QFETCH(QString, errorText);
        QFETCH(QStringList, tree);
        const QString archive = path(QStringLiteral("proof.zip"));
        makeArchive(archive,
                    {{"docs/sub/small.txt", "small", 0, true},
                     {"docs/sub/mid.txt", QByteArray(3000, 'm')},
                     {"docs/big.txt", QByteArray(9000, 'b')}},
                    "right");
        if (harm == QLatin1String("verifier of one")) {
            takeVerifierOf(archive, "docs/sub/small.txt", "wrong");
        } else if (harm == QLatin1String("verifier of all")) {
            for (const char* name : {"docs/sub/small.txt", "docs/sub/mid.txt", "docs/big.txt"})
                takeVerifierOf(archive, name, "wrong");
        } else {
            QByteArray bytes = readTestFile(archive);
            // 16 bytes of salt plus 2 of verifier: offset 18 is the first encrypted byte.
            const qsizetype at = dataOffset(bytes, "docs/sub/small.txt") + 18;
            bytes[at] = char(bytes.at(at) ^ 0x55);
            QVERIFY(writeTestFile(archive, bytes));
        }

        const QString out = path(QStringLiteral("proof-") + QLatin1String(QTest::currentDataTag()));
        RestoreRequest request;
        request.archivePath = archive;
        request.folder = out;
        request.password = SecretBytes::fromText(password);
        const RestoreResult result = restoreArchive(request);
        QCOMPARE(result.errorText, errorText);
        QCOMPARE(treeOf(out), tree);
        // After a password error the output folder is not even created.
        QCOMPARE(QFileInfo::exists(out), !tree.isEmpty());
        if (errorText.isEmpty())
            QCOMPARE(failureNames(result), QStringList{QStringLiteral("docs/sub/small.txt")});
    }

    void testsEveryEntry_data()
    {
        QTest::addColumn<QString>("harm");
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<QStringList>("failures");
        QTest::newRow("whole") << QString() << false << QString() << QString() << QStringList{};
        QTest::newRow("whole, encrypted")
            << QString() << true << QStringLiteral("right") << QString() << QStringList{};
        QTest::newRow("wrong password")
            << QString() << true << QStringLiteral("wrong")
            << QStringLiteral("Wrong password provided") << QStringList{};
        QTest::newRow("no password") << QString() << true << QString()
                                     << QStringLiteral("No password provided") << QStringList{};
        QTest::newRow("damaged data")
            << QStringLiteral("data") << false << QString() << QString() << QStringList{"b.txt"};
        // Cutting 30 bytes removes the end of central directory record (at least 22 bytes), so the
        // file is no longer read as a zip.
        QTest::newRow("truncated") << QStringLiteral("truncate") << false << QString()
                                   << QStringLiteral("Not a zip archive") << QStringList{};
        // c.txt holds 5000 bytes: listed as 100 it is bigger than it says, listed as 6000 smaller;
        // either way only that entry fails.
        QTest::newRow("bigger than it says")
            << QStringLiteral("size") << false << QString() << QString() << QStringList{"c.txt"};
        QTest::newRow("smaller than it says")
            << QStringLiteral("short") << false << QString() << QString() << QStringList{"c.txt"};
    }
    void testsEveryEntry()
    {
        QFETCH(QString, harm);
        QFETCH(bool, encrypted);
        QFETCH(QString, password);
        QFETCH(QString, errorText);
        QFETCH(QStringList, failures);
        const QString archive = path(QStringLiteral("test.zip"));
        makeArchive(
            archive,
            {{"a.txt", "alpha"}, {"b.txt", "CHECK-ME", 0, true}, {"c.txt", QByteArray(5000, 'c')}},
            encrypted ? "right" : nullptr);
        if (harm == QLatin1String("data"))
            damage(archive, "CHECK-ME");
        else if (harm == QLatin1String("truncate"))
            QVERIFY(writeTestFile(archive, readTestFile(archive).chopped(30)));
        else if (harm == QLatin1String("size"))
            listSizeAs(archive, "c.txt", 100);
        else if (harm == QLatin1String("short"))
            listSizeAs(archive, "c.txt", 6000);

        RestoreRequest request;
        request.archivePath = archive;
        request.password = SecretBytes::fromText(password);
        // Test mode reads and checks every entry without a folder to write to.
        request.mode = RestoreRequest::Test;
        const RestoreResult result = restoreArchive(request);
        QCOMPARE(result.errorText, errorText);
        QCOMPARE(failureNames(result), failures);
        QCOMPARE(result.whole(), errorText.isEmpty() && failures.isEmpty());
        if (result.whole())
            QCOMPARE(result.entriesRestored, 3);
    }

    void refusesWhatCannotFit()
    {
        SmallDisk disk(path(QStringLiteral("small")), "size=1m");
        if (!disk.mounted())
            QSKIP("mounting a tmpfs needs root");
        const QString archive = path(QStringLiteral("large.zip"));
        // 3 << 20 is 3,145,728 zero bytes. They compress to little, so the archive fits the 1 MiB
        // disk but the listed size does not.
        makeArchive(archive, {{"small.txt", "s"}, {"zeros.bin", QByteArray(3 << 20, '\0')}});
        const QString out = path(QStringLiteral("small/out"));
        RestoreResult result = extract(archive, out);
        // The check uses listed sizes before anything is written. The message names the needed
        // size as FormatSize gives it, and the output folder stays empty.
        QVERIFY2(result.errorText.startsWith(QStringLiteral("Not enough free space in ")),
                 qPrintable(result.errorText));
        QVERIFY2(result.errorText.contains(FormatSize(3 << 20)), qPrintable(result.errorText));
        QCOMPARE(treeOf(out), QStringList{});

        // An entry listed small that holds more stops at its listed size.
        listSizeAs(archive, "zeros.bin", 1000);
        // Listed as 1000, zeros.bin passes the space check, but writing stops at 1000 bytes. It
        // fails while small.txt is written.
        result = extract(archive, out);
        QVERIFY(result.errorText.isEmpty());
        QCOMPARE(failureNames(result), QStringList{QStringLiteral("zeros.bin")});
        QCOMPARE(treeOf(out), QStringList{QStringLiteral("small.txt")});
    }

    // A tree packed by zip itself: permission bits, times and links as stored.
    void restoresModesTimesAndLinks()
    {
        if (!haveTool(QStringLiteral("zip")))
            QSKIP("zip is not installed");
        const QString src = path(QStringLiteral("modes-src"));
        struct File
        {
            const char* name;
            mode_t mode;
        };
        // setuid carries the setuid bit; the folder secret is made 0700 further down.
        const File files[] = {{"private.txt", 0600}, {"group.txt", 0640}, {"run.sh", 0755},
                              {"open.txt", 0666},    {"setuid", 04755},   {"v2/f.txt", 0644},
                              {"secret/s.txt", 0644}};
        // DOS time fields hold only even seconds, so an odd second can come back exact only from
        // the finer time zip also stores.
        const auto stamp = std::time_t(1614834367); // an odd second: the exact time is kept
        for (const File& file : files) {
            const QString name = src + QLatin1Char('/') + QLatin1String(file.name);
            QVERIFY(writeTestFile(name, file.name));
            QCOMPARE(::chmod(QFile::encodeName(name).constData(), file.mode), 0);
        }
        QCOMPARE(::chmod(QFile::encodeName(src + QStringLiteral("/secret")).constData(), 0700), 0);
        // current is a relative link to v2 inside the tree; escape leads out of it.
        QVERIFY(QFile::link(QStringLiteral("v2"), src + QStringLiteral("/current")));
        QVERIFY(QFile::link(QStringLiteral("../outside"), src + QStringLiteral("/escape")));
        const QString archive = path(QStringLiteral("modes.zip"));
        // -h stamps the link current itself. secret is stamped after secret/s.txt was written, so
        // its time is not moved by that write.
        const ToolResult stampAll =
            runTool(QStringLiteral("touch"),
                    {QStringLiteral("-h"), QStringLiteral("-d"), QStringLiteral("@1614834367"),
                     src + QStringLiteral("/private.txt"), src + QStringLiteral("/current"),
                     src + QStringLiteral("/secret/s.txt"), src + QStringLiteral("/secret")});
        QCOMPARE(stampAll.exitCode, 0);
        // -r recurses, -y stores links as links and -q is quiet; current is listed before v2.
        QProcess zip;
        zip.setWorkingDirectory(src);
        // The link comes before the folder it points at.
        zip.start(QStringLiteral("zip"),
                  {QStringLiteral("-qry"), archive, QStringLiteral("current"),
                   QStringLiteral("escape"), QStringLiteral("v2"), QStringLiteral("secret"),
                   QStringLiteral("private.txt"), QStringLiteral("group.txt"),
                   QStringLiteral("run.sh"), QStringLiteral("open.txt"), QStringLiteral("setuid")});
        QVERIFY(zip.waitForFinished(60000));
        QCOMPARE(zip.exitCode(), 0);

        const QString out = path(QStringLiteral("modes-out"));
        const RestoreResult result = extract(archive, out);
        // Only escape is refused, because its target lies outside.
        QCOMPARE(failureNames(result), QStringList{QStringLiteral("escape")});
        QCOMPARE(result.failures.front().kind, RestoreFailure::Refused);
        QVERIFY(!QFileInfo::exists(out + QStringLiteral("/escape")));

        // open.txt loses group and other write (0666 to 0644), and setuid loses its setuid bit
        // (04755 to 0755); the others keep their stored bits.
        const File expected[] = {{"private.txt", 0600}, {"group.txt", 0640}, {"run.sh", 0755},
                                 {"open.txt", 0644},    {"setuid", 0755},    {"secret", 0700},
                                 {"secret/s.txt", 0644}};
        for (const File& file : expected)
            QCOMPARE(modeOf(out + QLatin1Char('/') + QLatin1String(file.name)),
                     unsigned(file.mode));
        // Read with lstat, so current gives the link's own time.
        for (const char* name : {"private.txt", "current", "secret", "secret/s.txt"})
            QCOMPARE(modifiedOf(out + QLatin1Char('/') + QLatin1String(name)), stamp);
        // The link is made although it came before v2 in the archive, and it leads to out/v2.
        QCOMPARE(QFileInfo(out + QStringLiteral("/current")).symLinkTarget(),
                 out + QStringLiteral("/v2"));
        QCOMPARE(readTestFile(out + QStringLiteral("/current/f.txt")), QByteArray("v2/f.txt"));
    }

    // Links are made after every other entry and judged by where they lead.
    void linksAreJudgedByWhereTheyLead_data()
    {
        QTest::addColumn<QStringList>("links"); // "name -> target"
        QTest::addColumn<QStringList>("refused");
        // releases comes after the links in the archive, yet the link is kept.
        QTest::newRow("to a sibling folder that comes later")
            << QStringList{"docs/current -> ../releases/v2"} << QStringList{};
        QTest::newRow("to a folder further down")
            << QStringList{"latest -> releases/v2"} << QStringList{};
        QTest::newRow("climbing out")
            << QStringList{"docs/up -> ../../outside"} << QStringList{"docs/up"};
        QTest::newRow("absolute") << QStringList{"abs -> /etc"} << QStringList{"abs"};
        // q is ".", so "q/../.." leads above the output folder whether q is read as a link or as a
        // plain name; p is refused though q is made later.
        QTest::newRow("through a link that comes later")
            << QStringList{"p -> q/../..", "q -> ."} << QStringList{"p"};
        // d/l would be made through the link d. It is refused, even though from docs its target
        // ../releases stays inside.
        QTest::newRow("climbing from below a link")
            << QStringList{"d -> docs", "d/l -> ../releases"} << QStringList{"d/l"};
    }
    void linksAreJudgedByWhereTheyLead()
    {
        QFETCH(QStringList, links);
        QFETCH(QStringList, refused);
        QList<Entry> entries;
        for (const QString& link : links) {
            const QStringList parts = link.split(QStringLiteral(" -> "));
            // A link entry carries its target as data and the link type in its mode.
            entries << Entry{parts.at(0).toUtf8(), parts.at(1).toUtf8(), S_IFLNK | 0777};
        }
        // The folder and the file come after the links in the archive.
        entries << Entry{"docs/", "", S_IFDIR | 0755}
                << Entry{"releases/v2/r.txt", "r", S_IFREG | 0644};
        const QString archive = path(QStringLiteral("links.zip"));
        makeArchive(archive, entries);
        const QString out = path(QStringLiteral("links-") + QLatin1String(QTest::currentDataTag()));
        const RestoreResult result = extract(archive, out);
        QCOMPARE(failureNames(result), refused);
        for (const QString& link : links) {
            const QString name = link.section(QStringLiteral(" -> "), 0, 0);
            const QFileInfo made(out + QLatin1Char('/') + name);
            QCOMPARE(made.isSymLink(), !refused.contains(name));
            // The "/" is added on both sides so that a sibling such as "links-xy" does not pass as
            // inside "links-x".
            const QString leadsTo = made.canonicalFilePath() + QLatin1Char('/');
            if (made.isSymLink())
                QVERIFY2(leadsTo.startsWith(out + QLatin1Char('/')), qPrintable(leadsTo));
        }
    }

    void entriesWithoutStoredBitsGetTheDefault()
    {
        const QString archive = path(QStringLiteral("dos.zip"));
        // dos/a.txt stores no mode; unix.txt stores 0600.
        makeArchive(archive, {{"dos/a.txt", "a"}, {"unix.txt", "u", S_IFREG | 0600}});
        const QString out = path(QStringLiteral("dos-out"));
        QVERIFY(extract(archive, out).whole());
        // Without stored bits a file gets 0644 and a folder made for it 0755, under the umask set
        // in initTestCase.
        QCOMPARE(modeOf(out + QStringLiteral("/dos/a.txt")), 0644u);
        QCOMPARE(modeOf(out + QStringLiteral("/dos")), 0755u);
        QCOMPARE(modeOf(out + QStringLiteral("/unix.txt")), 0600u);
    }

    // Archives of another writer, stored in each way it offers: every one
    // reads back to the bytes saved, on one thread or several, and tests whole.
    void readsWhatOtherToolsWrite_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("deflated") << QStringList{"-mm=Deflate"};
        QTest::newRow("stored") << QStringList{"-mm=Copy"};
        QTest::newRow("bzip2, read by the library") << QStringList{"-mm=BZip2"};
        QTest::newRow("AES-128") << QStringList{"-mem=AES128", "-psecret"};
        QTest::newRow("AES-192") << QStringList{"-mem=AES192", "-psecret"};
        QTest::newRow("AES-256, stored") << QStringList{"-mm=Copy", "-mem=AES256", "-psecret"};
        QTest::newRow("ZipCrypto, read by the library")
            << QStringList{"-mem=ZipCrypto", "-psecret"};
    }
    void readsWhatOtherToolsWrite()
    {
        QFETCH(QStringList, options);
        QVERIFY(haveTool(QStringLiteral("7zz")));
        // The tag up to its first comma names the folders; "AES-256, stored" gives "AES-256".
        const QString tag =
            QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(','), 0, 0);
        const QString source = path(QStringLiteral("others-") + tag);
        QByteArray text;
        // Lines whose numbers keep changing, up to at least 700000 bytes, so compression has real
        // work.
        for (int line = 0; text.size() < 700000; ++line)
            text += "line " + QByteArray::number(line * 7919 % 10007) + " of a long text\n";
        const QList<std::pair<QString, QByteArray>> files = {{"empty.txt", ""},
                                                             {"text.txt", text},
                                                             {"noise.bin", noise(600000)},
                                                             {"sub/deep/small.txt", "small"}};
        for (const auto& [name, data] : files)
            QVERIFY(writeTestFile(source + QLatin1Char('/') + name, data));
        const QString archive = source + QStringLiteral(".zip");
        // "a -tzip" adds the folder's contents to a zip and -bd hides the progress display; the
        // tool runs inside `source`.
        const ToolResult made =
            runTool(QStringLiteral("7zz"),
                    QStringList{"a", "-tzip", "-bd"} + options + QStringList{archive, "."}, source);
        QVERIFY2(made.exitCode == 0, qPrintable(made.output));

        for (const int threads : {1, 4}) {
            RestoreRequest request;
            request.archivePath = archive;
            request.folder = source + QStringLiteral("-out%1").arg(threads);
            // The password is given for the plain archives too.
            request.password = SecretBytes::fromText(QStringLiteral("secret"));
            request.threads = threads;
            const RestoreResult extracted = restoreArchive(request);
            // On failure the whole story is printed.
            QVERIFY2(extracted.whole(), qPrintable(storyOf(extracted).join(QLatin1Char('\n'))));
            for (const auto& [name, data] : files)
                QCOMPARE(readTestFile(request.folder + QLatin1Char('/') + name), data);
            // The same archive is then tested with the same request.
            request.mode = RestoreRequest::Test;
            QVERIFY(restoreArchive(request).whole());
        }
    }

    // Read on one thread or on several, a restore writes the same tree and
    // tells the same story in the same order; its progress only goes forward
    // and ends at the whole.
    void severalThreadsRestoreAsOne_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("password");
        QTest::newRow("extract") << int(RestoreRequest::Extract) << QByteArray();
        QTest::newRow("extract, encrypted") << int(RestoreRequest::Extract) << QByteArray("pw");
        QTest::newRow("test") << int(RestoreRequest::Test) << QByteArray();
    }
    void severalThreadsRestoreAsOne()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, password);
        QList<Entry> entries;
        // Six folders of 20 files each. File k of folder n holds 100·k+n bytes of one letter, so
        // d2/f3.txt holds 302 'd's.
        for (int folder = 0; folder < 6; ++folder) {
            const QByteArray name = "d" + QByteArray::number(folder);
            entries.append(Entry{name + "/", "", S_IFDIR | 0750});
            for (int file = 0; file < 20; ++file)
                entries.append(Entry{name + "/f" + QByteArray::number(file) + ".txt",
                                     QByteArray(100 * file + folder, char('a' + file)),
                                     S_IFREG | 0640});
        }
        // A damaged stored entry, a name leading out, a 1 MiB entry read in many pieces and a
        // link.
        entries.append(Entry{"d3/bad.txt", "DAMAGE-ME here", 0, true});
        entries.append(Entry{"../up.txt", "up"});
        entries.append(Entry{"d5/big.bin", noise(1 << 20)});
        entries.append(Entry{"d0/link", "f1.txt", S_IFLNK | 0777});
        const QString tag = QString::fromLatin1(QTest::currentDataTag())
                                .replace(QLatin1Char(' '), QLatin1Char('_'));
        const QString archive = path(QStringLiteral("threads-") + tag + QStringLiteral(".zip"));
        makeArchive(archive, entries, password.isEmpty() ? nullptr : password.constData());
        // Only the plain archive shows the marker; encryption hides it.
        if (password.isEmpty())
            damage(archive, "DAMAGE-ME");

        QList<QStringList> trees;
        QList<QStringList> stories;
        for (const int threads : {1, 4}) {
            RestoreRequest request;
            request.archivePath = archive;
            request.folder = path(QStringLiteral("threads-%1-%2").arg(tag).arg(threads));
            request.password = SecretBytes(password.constData(), std::size_t(password.size()));
            request.mode = RestoreRequest::Mode(mode);
            request.threads = threads;
            std::vector<RestoreProgress> progress;
            RestoreHooks hooks;
            hooks.progress = [&](const RestoreProgress& p) { progress.push_back(p); };
            const RestoreResult result = restoreArchive(request, hooks);
            QVERIFY(result.errorText.isEmpty());
            // Progress must never go back, even when threads finish out of order.
            for (std::size_t i = 1; i < progress.size(); ++i) {
                QVERIFY(progress[i].entriesDone >= progress[i - 1].entriesDone);
                QVERIFY(progress[i].bytesDone >= progress[i - 1].bytesDone);
            }
            QVERIFY(!progress.empty());
            QCOMPARE(progress.back().entriesDone, progress.back().entriesTotal);
            QCOMPARE(progress.back().bytesDone, progress.back().bytesTotal);
            // The output folder differs per run, so it is replaced by "OUT" before comparing.
            stories << storyOf(result).replaceInStrings(request.folder, QStringLiteral("OUT"));
            QStringList tree;
            for (const QString& name : treeOf(request.folder)) {
                const QString file = request.folder + QLatin1Char('/') + name;
                // Each path is listed with its octal mode, its time and either its link target or
                // its base64 content, so the trees compare in full.
                tree << QStringLiteral("%1 %2 %3 %4")
                            .arg(name)
                            .arg(modeOf(file), 0, 8)
                            .arg(modifiedOf(file))
                            .arg(QString::fromLatin1(QFileInfo(file).isSymLink()
                                                         ? QFile::symLinkTarget(file).toUtf8()
                                                         : readTestFile(file).toBase64()));
            }
            trees << tree.replaceInStrings(request.folder, QStringLiteral("OUT"));
        }
        QCOMPARE(stories.at(1), stories.at(0));
        QCOMPARE(trees.at(1), trees.at(0));
        // The ".." entry is looked for among the failures only when extracting.
        if (mode == RestoreRequest::Extract)
            QVERIFY(stories.at(0).contains(QStringLiteral("../up.txt %1 leads out of the folder")
                                               .arg(int(RestoreFailure::Refused))));
        // Only the plain archive was damaged.
        if (password.isEmpty())
            QVERIFY(stories.at(0).contains(QStringLiteral("d3/bad.txt %1 corrupt entry (CRC error)")
                                               .arg(int(RestoreFailure::Corrupt))));
    }

    // Stopped in the middle of a large entry: what was done stays whole, the
    // entry in progress leaves nothing, not even a temporary file. On one
    // thread, nothing after the stop is begun.
    void cancelLeavesNoPartialFile_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("one thread") << 1;
        QTest::newRow("four threads") << 4;
    }
    void cancelLeavesNoPartialFile()
    {
        QFETCH(int, threads);
        const QString archive = path(QStringLiteral("cancel.zip"));
        // large.bin is 6 MiB, and stopping after 2 << 20 (2,097,152) bytes lands in the middle of
        // it.
        makeArchive(archive,
                    {{"first.txt", "done"}, {"large.bin", noise(6 << 20)}, {"last.txt", "x"}});
        const QString out = path(QStringLiteral("cancel-out%1").arg(threads));
        // An older large.bin already in place must come through the cancelled restore untouched.
        QVERIFY(writeTestFile(out + QStringLiteral("/large.bin"), "previous"));

        bool stop = false;
        RestoreHooks hooks;
        // Once set, stop stays set.
        hooks.progress = [&](const RestoreProgress& p) { stop = stop || p.bytesDone > (2 << 20); };
        hooks.cancelRequested = [&] { return stop; };
        RestoreRequest request;
        request.archivePath = archive;
        request.folder = out;
        request.threads = threads;
        const RestoreResult result = restoreArchive(request, hooks);
        QVERIFY(result.cancelled);
        QCOMPARE(result.errorText, QStringLiteral("Operation cancelled"));
        // The entry in progress never replaced the old file.
        QCOMPARE(readTestFile(out + QStringLiteral("/large.bin")), QByteArray("previous"));
        // Another thread may have finished the last entry meanwhile: what is
        // there is whole and counted.
        QStringList tree = treeOf(out);
        // The old large.bin was not restored, so the count is one less than the tree.
        QCOMPARE(result.entriesRestored, tree.size() - 1);
        if (threads == 1)
            QCOMPARE(tree, (QStringList{"first.txt", "large.bin"}));
        // With four threads last.txt may be there or not; without it, the tree must be exactly
        // these two.
        tree.removeOne(QStringLiteral("last.txt"));
        QCOMPARE(tree, (QStringList{"first.txt", "large.bin"}));
        QCOMPARE(readTestFile(out + QStringLiteral("/first.txt")), QByteArray("done"));
    }
};

QTEST_GUILESS_MAIN(TestArchiveRestore)
#include "tst_archiverestore.moc"
