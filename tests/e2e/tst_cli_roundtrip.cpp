/*
 * End-to-end round trip of a backup whose source holds a folder and a file named by non-UTF-8
 * bytes, plus an empty folder, with permission bits and times set on both folders. init builds
 * that source on top of makeFolders. Each row writes a job file, runs check and run through cli,
 * and hands the result to checkTree: directly for a copy, or, for an archive, after restoring it
 * with the program itself, with 7-Zip and, when unencrypted, with unzip. Byte paths and POSIX
 * calls are used throughout, so names never pass through QString.
 */
#include "CliFolders.h"
#include "ExternalTool.h"
#include "TestFiles.h"

#include <QFile>
#include <QTest>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// A name that is not UTF-8 (Latin-1 bytes), as older systems and cameras leave them.
const QByteArray kRawFolder("caf\xe9");
const QByteArray kRawFile("r\xe9sum\xe9.txt");
const QByteArray kRawContent("not UTF-8, kept as bytes");
// Times in whole seconds since the epoch, set on the two folders so that their return can be
// compared exactly.
constexpr qint64 kFolderTime = 1'234'567'890;
constexpr qint64 kEmptyTime = 981'173'106;

// Builds a job file whose password goes under Senha and whose single source is Local0 of kind
// LocalTipo0, with Manual=True under Agenda and no day or hour keys.
QByteArray jobText(int tipo, const QString& dest, const QString& local, const QString& kind,
                   const QString& password)
{
    return QStringLiteral("[Geral]\nNome=J\nTipo=%1\nDestino=%2\nDesligar=0\nSenha=%3\n"
                          "[LOG]\nLOGLevel=2\n[Agenda]\nManual=True\n[Locais]\n"
                          "Local0=%4\nLocalTipo0=%5\n")
        .arg(tipo)
        .arg(dest, password, local, kind)
        .toUtf8();
}

// A path's permission bits and whole-second modification time, compared as one value.
struct Stamp
{
    unsigned mode = 0; // 0: missing
    qint64 modified = 0;
    bool operator==(const Stamp&) const = default;
};

// QTest finds this overload by argument-dependent lookup to print a Stamp when a QCOMPARE fails,
// and frees the qstrdup copy itself; the mode is printed in octal, for example "mode 750 time
// ...".
char* toString(const Stamp& stamp)
{
    return qstrdup(QByteArray("mode " + QByteArray::number(stamp.mode, 8) + " time " +
                              QByteArray::number(stamp.modified))
                       .constData());
}

Stamp stampOf(const QByteArray& path)
{
    struct stat info
    {
    };
    // lstat does not follow a symbolic link, and any failure gives mode 0, which reads as missing.
    if (::lstat(path.constData(), &info) != 0)
        return {};
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits.
    return {unsigned(info.st_mode & 07777), qint64(info.st_mtim.tv_sec)};
}

void setStamp(const QByteArray& path, const Stamp& stamp)
{
    // chmod sets the bits exactly, whatever the umask took away when mkdir ran.
    QCOMPARE(::chmod(path.constData(), stamp.mode), 0);
    // Access and modification times both get the value with no nanoseconds, which matches the
    // whole seconds that stampOf reads.
    const timespec times[2] = {{stamp.modified, 0}, {stamp.modified, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
}

QByteArray readRaw(const QByteArray& path)
{
    QFile file;
    // The byte path goes straight to open() and QFile takes over the descriptor, so no name is
    // converted. "<missing>" makes a failed read show plainly in a QCOMPARE.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle))
        return QByteArray("<missing>");
    return file.readAll();
}

} // namespace

// What a backup saves comes back as it was: names that are not UTF-8 as their
// bytes, folders (empty ones too) with their bits and times, through copies,
// archives, and whatever restores the archive (the CLI, unzip, 7-Zip).
class TestCliRoundTrip : public QObject, private CliFolders
{
    Q_OBJECT

private:
    QByteArray srcPath(const QByteArray& relative) const
    {
        return QFile::encodeName(src()) + '/' + relative;
    }

    // Checks one restored or copied tree, `root` mirroring the source folder.
    void checkTree(const QByteArray& root, bool everyFolder)
    {
        QCOMPARE(readRaw(root + "/a.txt"), QByteArray("alpha"));
        QCOMPARE(readRaw(root + '/' + kRawFolder + '/' + kRawFile), kRawContent);
        QCOMPARE(stampOf(root + '/' + kRawFolder), (Stamp{0750, kFolderTime}));
        // A *.txt source saves files only, so the empty folder is expected to be absent unless
        // every folder was saved.
        const Stamp empty = everyFolder ? Stamp{0700, kEmptyTime} : Stamp{};
        QCOMPARE(stampOf(root + "/empty"), empty);
    }

private slots:
    void init()
    {
        makeFolders();
        // The folder is made and filled before setStamp runs, because adding the file would
        // otherwise move the folder's modification time.
        QCOMPARE(::mkdir(srcPath(kRawFolder).constData(), 0755), 0);
        QFile raw;
        // O_EXCL makes the create fail if the name already exists.
        const int fd = ::open(srcPath(kRawFolder + '/' + kRawFile).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0 && raw.open(fd, QIODevice::WriteOnly, QFile::AutoCloseHandle));
        QCOMPARE(raw.write(kRawContent), kRawContent.size());
        raw.close();
        QCOMPARE(::mkdir(srcPath("empty").constData(), 0755), 0);
        setStamp(srcPath(kRawFolder), {0750, kFolderTime});
        setStamp(srcPath("empty"), {0700, kEmptyTime});
    }
    // QDir cannot remove names that are not UTF-8.
    void cleanup()
    {
        // Errors are ignored, so a partly removed tree does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(m_temp->path()).toStdString(), ignored);
    }

    void namesAndFoldersComeBack_data()
    {
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("password");
        QTest::newRow("copy of a folder") << 0 << "folder" << QString();
        QTest::newRow("copy of an extension") << 0 << "ext" << QString();
        QTest::newRow("archive of a folder") << 1 << "folder" << QString();
        QTest::newRow("archive of an extension") << 1 << "ext" << QString();
        QTest::newRow("encrypted archive") << 1 << "folder"
                                           << "open sesame";
    }
    void namesAndFoldersComeBack()
    {
        QFETCH(int, tipo);
        QFETCH(QString, kind);
        QFETCH(QString, password);
        const bool everyFolder = kind == QLatin1String("folder");
        const QString archive = dest() + "/j.zip";
        // For the ext kind the source is a *.txt pattern, which still yields the three files and
        // the same totals.
        const QString local = everyFolder ? src() : src() + "/*.txt";
        writeTestFile(home() + "/J.mvj",
                      jobText(tipo, tipo == 0 ? dest() : archive, local, kind, password));

        // check and the run agree: three files, all of them saved, nothing said.
        const QString saved = QStringLiteral("%1 Bytes").arg(5 + 4 + kRawContent.size());
        const CliRun check = cli({"check", "J"});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
        // Of the three sizes, 5 is a.txt's "alpha" and 24 is kRawContent, so saved reads "33
        // Bytes".
        QVERIFY2(check.out.contains(": 3 file(s), " + saved + '\n'), qPrintable(check.out));
        m_env.insert("MIRTAVEL_ZIP_PASSWORD", password);
        const CliRun run = cli({"run", "J"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains("saved 3 files (" + saved + ')'), qPrintable(run.out));

        // A backup places a source under Root followed by its absolute path, so each tree is
        // looked for there.
        const QByteArray mirrored = "/Root" + QFile::encodeName(src());
        if (tipo == 0)
            return checkTree(QFile::encodeName(dest()) + mirrored, everyFolder);

        const QString out = m_temp->filePath("restored");
        const CliRun restored = cli({"restore", "extract", archive, out});
        QVERIFY2(restored.exitCode == 0, qPrintable(restored.out + restored.err));
        checkTree(QFile::encodeName(out) + mirrored, everyFolder);

        const QString by7z = m_temp->filePath("by7z");
        // -bd turns off the progress display; -p is passed even with an empty password, so 7-Zip
        // gets an empty password rather than a prompt.
        const ToolResult sevenZip =
            runTool("7zz", {"x", "-bd", "-p" + password, "-o" + by7z, archive});
        QVERIFY2(sevenZip.exitCode == 0, qPrintable(sevenZip.output));
        checkTree(QFile::encodeName(by7z) + mirrored, everyFolder);
        if (!password.isEmpty())
            return; // unzip cannot read AES entries
        const QString byUnzip = m_temp->filePath("byunzip");
        const ToolResult unzip = runTool("unzip", {"-q", archive, "-d", byUnzip});
        QVERIFY2(unzip.exitCode == 0, qPrintable(unzip.output));
        checkTree(QFile::encodeName(byUnzip) + mirrored, everyFolder);
    }
};

QTEST_GUILESS_MAIN(TestCliRoundTrip)
#include "tst_cli_roundtrip.moc"
