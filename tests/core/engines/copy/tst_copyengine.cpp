/*
 * Tests the copy engine from end to end on real files under a fresh temporary folder. Each test
 * builds a source tree, runs CopyFolder, CopyOneFile, CopyExt or a FileCopier directly, and then
 * checks three things: the destination tree, the Warning lines read back from the job's log, and
 * the counters in EngineContext and RecordingFeedback. init gives every test a new folder, log,
 * feedback and the Portuguese language, and cleanup resets the language. To make a copy fail
 * halfway, a test lowers the file-size limit. Killed runs and checks by a file's owner use a
 * separate helper process or a forked child.
 */
#include "RecordingFeedback.h"
#include "TestFiles.h"
#include "core/engines/copy/CopyEngine.h"
#include "core/engines/copy/DestinationRoot.h"
#include "core/engines/copy/FileCopy.h"
#include "core/engines/sources/Masks.h"
#include "core/log/LogReader.h"
#include "core/platform/UniqueFd.h"
#include "core/text/Texts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mirtavel;

namespace {

QByteArray linkText(const QString& path)
{
    // A link target longer than this buffer comes back cut to its first 4096 bytes.
    char buffer[4096];
    // readlink does not end the text with a zero byte, so the returned length alone marks where
    // the target ends.
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return length < 0 ? QByteArray() : QByteArray(buffer, length);
}

// Reads a whole file for comparison.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    // The "<missing>" marker makes a missing file differ from every expected content, the empty
    // one too.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every path below `root`, relative, sorted; links are not followed.
QStringList treeOf(const QString& root)
{
    QStringList paths;
    // Without QDirIterator::FollowSymlinks, a link to a folder is listed as one entry but never
    // entered, so loops and links to outside folders stay out of the list.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(root).relativeFilePath(it.next());
    // Sorting makes the result independent of the order in which the file system lists entries.
    paths.sort();
    return paths;
}

// Lowers the file-size limit so that the kernel refuses a write past `bytes`.
class FileSizeLimit
{
public:
    // SIGXFSZ is ignored before the limit is lowered, so a write past the limit fails with an
    // error instead of killing the test process; the old handler is kept for restoring.
    explicit FileSizeLimit(rlim_t bytes) : m_handler(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // Only the soft limit is lowered and the hard one is left as it was, so the destructor can
        // raise it back without privilege.
        rlimit small = m_old;
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    // Restores the limit first and the signal handler after it, so the lowered limit only ever
    // covers the scope that holds this object.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    // The limits in force before construction, restored as they were.
    rlimit m_old{};
    // The SIGXFSZ handler that std::signal returned, put back on destruction.
    void (*m_handler)(int);
};

// A file of `bytes` that holds no data yet, so that a large file costs no time to make.
void makeSparseFile(const QString& path, qint64 bytes)
{
    // Creates the file empty first, because resize only works on an existing file.
    writeTestFile(path, QByteArray());
    QFile file(path);
    // A failed QVERIFY here is recorded, but it only returns from this helper; the calling test
    // goes on.
    QVERIFY(file.resize(bytes));
}

// The engine tells progress, and looks for a stop, after every 64 MiB of a file.
constexpr qint64 kEnginePiece = qint64{64} << 20;

// Under a file-size limit of half this, a file this large cannot be copied.
constexpr qint64 kTooLarge = 32 * 1024;

// What a copy must keep of its source: the permission bits and the modification time in whole
// seconds.
struct Stamp
{
    unsigned mode = 0;
    qint64 modified = 0; // seconds

    // The defaulted comparison lets QCOMPARE compare stamps directly.
    bool operator==(const Stamp&) const = default;
};

// QTest finds this overload by argument lookup and prints it when a Stamp comparison fails; it
// uses qstrdup because QTest frees the text with delete[]. For example, mode 0755 prints as "mode
// 755".
char* toString(const Stamp& stamp)
{
    return qstrdup(QByteArray("mode " + QByteArray::number(stamp.mode, 8) + " time " +
                              QByteArray::number(stamp.modified))
                       .constData());
}

// Uses lstat, so for a link this is the link's own stamp and not its target's.
Stamp stampOf(const QString& path)
{
    struct stat info
    {
    };
    // On failure it returns the {0, 0} stamp, which differs from every stamp that a test sets.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    // The mask 07777 drops the file-type bits and keeps the permission, setuid, setgid and sticky
    // bits.
    return {static_cast<unsigned>(info.st_mode & 07777), static_cast<qint64>(info.st_mtim.tv_sec)};
}

// The return values of chmod and utimensat are not checked.
void setStamp(const QString& path, const Stamp& stamp)
{
    const QByteArray native = QFile::encodeName(path);
    ::chmod(native.constData(), stamp.mode);
    // Sets both the access time and the modification time to the same whole second, with zero
    // nanoseconds.
    const timespec times[2] = {{stamp.modified, 0}, {stamp.modified, 0}};
    ::utimensat(AT_FDCWD, native.constData(), times, 0);
}

} // namespace

// Every test relies on init having run first. Copies land under m_dst + "/Root" + the absolute
// source path.
class TestCopyEngine : public QObject
{
    Q_OBJECT

private:
    // Held by a unique_ptr, so each init replaces the folder of the previous test, and that folder
    // is removed along with it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_src;
    QString m_dst;
    // The fixed instant that is handed to LogMe in init.
    FixedClock m_clock{QDateTime(QDate(2026, 3, 9), QTime(8, 0))};
    std::unique_ptr<LogMe> m_log;
    RecordingFeedback m_feedback;

    // Absolute path of a file in the source tree.
    QString src(const QString& relative) const { return m_src + QLatin1Char('/') + relative; }
    // Where the copy of a source file lands.
    QString copyOf(const QString& relative) const
    {
        // m_src is absolute and starts with '/'. For example, "a.doc" under a source
        // "/tmp/mvcopy-X/src" gives m_dst + "/Root/tmp/mvcopy-X/src/a.doc".
        return m_dst + QStringLiteral("/Root") + src(relative);
    }
    // Builds the context for one run of the job "Job". The exceptions fill job.LocalEX slot by
    // slot, so an empty string in the list leaves a blank slot ahead of the ones that follow.
    EngineContext context(RunFeedback& feedback, const QStringList& exceptions = {})
    {
        BackUpJob job;
        for (int i = 0; i < exceptions.size(); ++i)
            job.LocalEX[static_cast<std::size_t>(i)] = exceptions.at(i);
        // The context refers to the log and the feedback, so both must outlive it.
        return EngineContext{*m_log, feedback, QStringLiteral("Job"), Excecoes::fromJob(job)};
    }
    // Reads back the job's log file and keeps only the messages of Warning entries, in the order
    // they were written.
    QStringList warnings() const
    {
        QStringList lines;
        // Each call reads the file anew, so it reflects every run of the same job so far, unless a
        // test removes the log.
        for (const LogEntry& entry : readLogFile(m_log->logPath(QStringLiteral("Job"))).entries) {
            if (entry.level() == LogLevel::Warning)
                lines << entry.message;
        }
        return lines;
    }
    // The start of a skipped-file warning: text 244 trimmed, a space, the source path and '='. The
    // reason for the failure follows the '='.
    QString warningFor(const QString& path) const
    {
        return ResText(244).trimmed() + QLatin1Char(' ') + path + QLatin1Char('=');
    }

private slots:
    // Runs before each test, so no test sees another's files, log or feedback counts.
    void init()
    {
        // The fixed template under /tmp keeps paths short and absolute; only the source folder is
        // created here, and m_dst is left for the engine to make.
        m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/mvcopy-XXXXXX"));
        m_src = m_dir->filePath(QStringLiteral("src"));
        m_dst = m_dir->filePath(QStringLiteral("dst"));
        QVERIFY(QDir().mkpath(m_src));
        // The log's home folder lives inside the temporary folder too, so its files go when that
        // folder goes.
        m_log = std::make_unique<LogMe>(m_dir->filePath(QStringLiteral("home")), m_clock);
        QVERIFY(QDir().mkpath(m_log->programFolder()));
        m_log->LOGLevelAtual = 2;
        // Fresh feedback resets the yields, the byte and file counts, the status texts and any
        // stop request.
        m_feedback = RecordingFeedback();
        // The warning prefixes come from ResText, which depends on the language, so every test
        // runs in the same one; cleanup clears it again.
        setDefaultLang(kPortuguese);
    }
    void cleanup() { setDefaultLang(kLanguageNotChosen); }

    // Runs the same copy twice over one context: a first copy, then a run that replaces it.
    void copiesTheTreeMirroredAndReplacesOnTheNextRun()
    {
        writeTestFile(src(QStringLiteral("a.doc")), "first a");
        writeTestFile(src(QStringLiteral("Sub/b.xls")), QByteArray(70000, 'b'));
        writeTestFile(src(QStringLiteral(".hidden")), "h");
        QDir().mkpath(src(QStringLiteral("Empty")));
        // destino is passed by reference and the engine rewrites it.
        QString destino = m_dst;
        EngineContext ctx = context(m_feedback);
        QVERIFY(CopyFolder(m_src, destino, ctx).ok());
        // The engine gives the destination a trailing slash.
        QCOMPARE(destino, m_dst + QLatin1Char('/'));
        QCOMPARE(readFile(copyOf(QStringLiteral("a.doc"))), QByteArray("first a"));
        QCOMPARE(readFile(copyOf(QStringLiteral("Sub/b.xls"))), QByteArray(70000, 'b'));
        QCOMPARE(readFile(copyOf(QStringLiteral(".hidden"))), QByteArray("h"));
        // The empty folder is not a file, so three files are counted.
        QCOMPARE(m_feedback.lastFiles, 3);
        // 70008 is 7 bytes of "first a", plus 70000 bytes of b.xls, plus 1 byte of ".hidden".
        QCOMPARE(m_feedback.lastBytes, 70008);
        // One yield for each file copied.
        QCOMPARE(m_feedback.yields, 3);
        QVERIFY(m_feedback.statusTexts.contains(statusText(src(QStringLiteral("Sub")))));

        writeTestFile(src(QStringLiteral("a.doc")), "second");
        QVERIFY(CopyFolder(m_src, destino, ctx).ok());
        QCOMPARE(readFile(copyOf(QStringLiteral("a.doc"))), QByteArray("second"));
        // The context keeps counting across runs: 3 files from the first run plus 3 from the
        // second make 6.
        QCOMPARE(ctx.filesDone, 6);
        QVERIFY(warnings().isEmpty());
        // Nothing but the copies, the empty folder too: no temporary names left behind.
        QCOMPARE(
            treeOf(m_dst + QStringLiteral("/Root") + m_src),
            QStringList({QStringLiteral(".hidden"), QStringLiteral("Empty"), QStringLiteral("Sub"),
                         QStringLiteral("Sub/b.xls"), QStringLiteral("a.doc")}));
    }

    // Exceptions are extensions that are left out. "TMP" matches ".tmp" and ".TMP" but not
    // ".tmpl", and in a sub-folder too; "*.tmp" as a mask has the same effect.
    void exceptions_data()
    {
        QTest::addColumn<QStringList>("exceptions");
        QTest::addColumn<QStringList>("copied");
        const QStringList all{QStringLiteral("Sub/w.tmp"), QStringLiteral("x.tmp"),
                              QStringLiteral("y.TMP"), QStringLiteral("z.tmpl")};
        QTest::newRow("TMP") << QStringList{QStringLiteral("TMP")}
                             << QStringList{QStringLiteral("z.tmpl")};
        QTest::newRow("written as a mask")
            << QStringList{QStringLiteral("*.tmp")} << QStringList{QStringLiteral("z.tmpl")};
        // An extension that no file has leaves all four files copied.
        QTest::newRow("other extension") << QStringList{QStringLiteral("C")} << all;
        QTest::newRow("after a blank slot") << QStringList{QString(), QStringLiteral("TMP")}
                                            << QStringList{QStringLiteral("z.tmpl")};
        // With no exceptions at all, nothing is left out.
        QTest::newRow("none") << QStringList{} << all;
    }
    void exceptions()
    {
        QFETCH(QStringList, exceptions);
        QFETCH(QStringList, copied);
        for (const char* name : {"x.tmp", "y.TMP", "z.tmpl", "Sub/w.tmp"})
            writeTestFile(src(QLatin1String(name)), "x");
        QString destino = m_dst;
        EngineContext ctx = context(m_feedback, exceptions);
        QVERIFY(CopyFolder(m_src, destino, ctx).ok());
        QStringList files;
        // The "Sub" folder is dropped from the list, so that only files are compared.
        for (const QString& path : treeOf(m_dst + QStringLiteral("/Root") + m_src)) {
            if (path != QLatin1String("Sub"))
                files << path;
        }
        QCOMPARE(files, copied);
        // Skipped files still yield, so the count stays at one per file found.
        QCOMPARE(m_feedback.yields, 4); // skipped files too
    }

    // An extension entry copies the files with that extension through the whole tree below its
    // folder. "*.doc" takes "b.DOC" in any case and "f.final.doc" by its last extension, and
    // leaves out "c.docx".
    void extensionEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("copied");
        QTest::newRow("doc") << QStringLiteral("*.doc")
                             << QStringList{QStringLiteral("Sub/b.DOC"), QStringLiteral("a.doc"),
                                            QStringLiteral("f.final.doc"),
                                            QStringLiteral("rel.2/d.doc")};
        // The dot in the folder name "rel.2" is not taken for an extension, and the entry limits
        // the copy to that folder.
        QTest::newRow("folder part with a dot")
            << QStringLiteral("rel.2/*.doc") << QStringList{QStringLiteral("rel.2/d.doc")};
    }
    void extensionEntries()
    {
        QFETCH(QString, entry);
        QFETCH(QStringList, copied);
        for (const char* name :
             {"a.doc", "Sub/b.DOC", "c.docx", "rel.2/d.doc", "e.xls", "f.final.doc"})
            writeTestFile(src(QLatin1String(name)), "x");
        const QString local = src(entry);
        QString destino = m_dst;
        EngineContext ctx = context(m_feedback, {QStringLiteral("DOC")}); // not applied here
        QVERIFY(CopyExt(MaskFolder(local), destino, ctx, entryExtension(local)).ok());
        QStringList files;
        // treeOf also lists folders, so the check below keeps only plain files.
        for (const QString& path : treeOf(m_dst)) {
            // Every copy's path relative to m_dst begins with "Root", the source path and '/', and
            // that part is cut off.
            const QString prefix = QStringLiteral("Root") + m_src + QLatin1Char('/');
            if (QFileInfo(m_dst + QLatin1Char('/') + path).isFile())
                files << path.mid(prefix.size());
        }
        QCOMPARE(files, copied);
    }

    void singleFile()
    {
        writeTestFile(src(QStringLiteral("one.txt")), "1");
        writeTestFile(src(QStringLiteral("other.txt")), "2");
        // A destination given with its trailing slash is accepted as it is.
        QString destino = m_dst + QLatin1Char('/');
        EngineContext ctx = context(m_feedback);
        QVERIFY(CopyOneFile(src(QStringLiteral("one.txt")), destino, ctx).ok());
        QCOMPARE(readFile(copyOf(QStringLiteral("one.txt"))), QByteArray("1"));
        QVERIFY(!QFile::exists(copyOf(QStringLiteral("other.txt"))));
        // Only the named file is reported, with exactly one status text.
        QCOMPARE(m_feedback.statusTexts, QStringList{statusText(src(QStringLiteral("one.txt")))});
        QCOMPARE(m_feedback.yields, 1);

        // A file entry that is a link: the user named it, so the file it names is copied.
        QVERIFY(QFile::link(src(QStringLiteral("one.txt")), src(QStringLiteral("named.txt"))));
        QVERIFY(CopyOneFile(src(QStringLiteral("named.txt")), destino, ctx).ok());
        QVERIFY(!QFileInfo(copyOf(QStringLiteral("named.txt"))).isSymLink());
        QCOMPARE(readFile(copyOf(QStringLiteral("named.txt"))), QByteArray("1"));

        // A missing file ends the entry without a log line.
        const EntryOutcome missing = CopyOneFile(src(QStringLiteral("gone.txt")), destino, ctx);
        QVERIFY(!missing.ok());
        // Not even the log file is created for the missing file.
        QVERIFY(!QFile::exists(m_log->logPath(QStringLiteral("Job"))));
    }

    void aSourceFolderWithoutFilesCopiesNothingAndIsNoFailure()
    {
        QVERIFY(QDir().mkpath(src(QStringLiteral("Empty"))));
        QString destino = m_dst;
        EngineContext ctx = context(m_feedback);
        QVERIFY(CopyFolder(src(QStringLiteral("Empty")), destino, ctx).ok());
        // An empty source is not a failure of the destination either.
        QVERIFY(ctx.destinationFailure.isEmpty());
        QCOMPARE(ctx.filesDone, 0);
    }

    void missingFolderEndsTheEntryWithoutLog()
    {
        QString destino = m_dst;
        EngineContext ctx = context(m_feedback);
        const EntryOutcome outcome = CopyFolder(src(QStringLiteral("nothing")), destino, ctx);
        QVERIFY(!outcome.failure.isEmpty());
        QVERIFY(!QFile::exists(m_log->logPath(QStringLiteral("Job"))));
        // A missing source leaves the destination untouched; not even its folder is created.
        QVERIFY(!QFile::exists(m_dst));
    }

    // Network shares in both slash styles, and a relative path, are all refused as destinations.
    void destinationMustBeALocalFolder_data()
    {
        QTest::addColumn<QString>("destino");
        QTest::newRow("share") << QStringLiteral("//srv/share");
        QTest::newRow("windows share") << QStringLiteral("\\\\srv\\share");
        QTest::newRow("relative") << QStringLiteral("bk");
    }
    void destinationMustBeALocalFolder()
    {
        QFETCH(QString, destino);
        writeTestFile(src(QStringLiteral("a")), "a");
        EngineContext ctx = context(m_feedback);
        // Folder entries and single-file entries both refuse such a destination.
        QVERIFY(!CopyFolder(m_src, destino, ctx).failure.isEmpty());
        QVERIFY(!CopyOneFile(src(QStringLiteral("a")), destino, ctx).failure.isEmpty());
    }

    void aFileThatCannotBeCopiedIsLoggedAndSkipped()
    {
        writeTestFile(src(QStringLiteral("blocked.txt")), QByteArray(256 * 1024, 'n'));
        writeTestFile(src(QStringLiteral("fine.txt")), "fine");
        QString destino = m_dst;
        EngineContext ctx = context(m_feedback);
        {
            // blocked.txt is 256 KiB, above the 64 KiB limit, while fine.txt has only 4 bytes.
            const FileSizeLimit limit(64 * 1024); // the kernel refuses the copy half way
            QVERIFY(CopyFolder(m_src, destino, ctx).ok());
        }
        QCOMPARE(readFile(copyOf(QStringLiteral("fine.txt"))), QByteArray("fine"));
        const QStringList lines = warnings();
        // One warning for the blocked file, and the run as a whole still counts as ok.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(warningFor(src(QStringLiteral("blocked.txt")))),
                 qPrintable(lines.first()));
        // A reason for the failure follows the '=' of the prefix.
        QVERIFY(lines.first().size() > warningFor(src(QStringLiteral("blocked.txt"))).size());
        // Nothing is left of the blocked file: no partial copy and no temporary name.
        QCOMPARE(treeOf(QFileInfo(copyOf(QStringLiteral("fine.txt"))).path()),
                 QStringList({QStringLiteral("fine.txt")}));
    }

    void anUnreadableFileIsLoggedAndSkipped()
    {
        if (::geteuid() == 0)
            QSKIP("root reads files whatever their mode");
        writeTestFile(src(QStringLiteral("secret")), "s");
        writeTestFile(src(QStringLiteral("open")), "o");
        // With no permission bits at all, the owner cannot open the file for reading.
        QVERIFY(QFile::setPermissions(src(QStringLiteral("secret")), QFile::Permissions()));
        QString destino = m_dst;
        EngineContext ctx = context(m_feedback);
        QVERIFY(CopyFolder(m_src, destino, ctx).ok());
        QCOMPARE(readFile(copyOf(QStringLiteral("open"))), QByteArray("o"));
        // The exact line is the prefix followed by the system's reason text.
        QCOMPARE(warnings(), QStringList{warningFor(src(QStringLiteral("secret"))) +
                                         QStringLiteral("Permission denied")});
    }

    void anUnlistableSubFolderEndsTheEntry()
    {
        if (::geteuid() == 0)
            QSKIP("root lists folders whatever their mode");
        writeTestFile(src(QStringLiteral("Locked/x")), "x");
        // A folder with no permissions cannot be listed by its owner.
        QVERIFY(QFile::setPermissions(src(QStringLiteral("Locked")), QFile::Permissions()));
        QString destino = m_dst;
        EngineContext ctx = context(m_feedback);
        const EntryOutcome outcome = CopyFolder(m_src, destino, ctx);
        // The rights are restored before the checks, so the temporary folder can still be removed
        // if a check fails.
        QFile::setPermissions(src(QStringLiteral("Locked")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A folder that cannot be listed ends the whole entry with a failure instead of adding a
        // warning.
        QVERIFY(!outcome.failure.isEmpty());
        QVERIFY(warnings().isEmpty());
    }

    void aVanishedSubFolderEndsTheEntryWithoutLog()
    {
        writeTestFile(src(QStringLiteral("first.txt")), "1");
        writeTestFile(src(QStringLiteral("Gone/x.txt")), "x");
        RecordingFeedback feedback;
        // After the first file, before the sub-folder is listed.
        feedback.onYield = [this](int count) {
            if (count == 1)
                QDir(src(QStringLiteral("Gone"))).removeRecursively();
        };
        QString destino = m_dst;
        EngineContext ctx = context(feedback);
        const EntryOutcome outcome = CopyFolder(m_src, destino, ctx);
        // The failure text names the folder that vanished.
        QVERIFY(outcome.failure.contains(src(QStringLiteral("Gone"))));
        QCOMPARE(readFile(copyOf(QStringLiteral("first.txt"))), QByteArray("1"));
        // The file that was copied before the failure stays, and no log is written.
        QVERIFY(!QFile::exists(m_log->logPath(QStringLiteral("Job"))));
    }

    void anInterruptedCopyKeepsTheOldCopy()
    {
        writeTestFile(src(QStringLiteral("big.bin")), QByteArray(256 * 1024, 'n'));
        // An earlier copy is already in place when the run begins.
        writeTestFile(copyOf(QStringLiteral("big.bin")), "old copy");
        QString destino = m_dst;
        EngineContext ctx = context(m_feedback);
        EntryOutcome outcome;
        {
            const FileSizeLimit limit(64 * 1024); // the kernel refuses the copy half way
            outcome = CopyFolder(m_src, destino, ctx);
        }
        // A file that fails is a warning, not a failure of the entry.
        QVERIFY(outcome.ok());
        // The failed replacement leaves the old copy whole.
        QCOMPARE(readFile(copyOf(QStringLiteral("big.bin"))), QByteArray("old copy"));
        // Only the old copy is in its folder, with no temporary left next to it.
        QCOMPARE(treeOf(QFileInfo(copyOf(QStringLiteral("big.bin"))).path()),
                 QStringList{QStringLiteral("big.bin")});
        QCOMPARE(warnings().size(), 1);
        QVERIFY(warnings().first().startsWith(warningFor(src(QStringLiteral("big.bin")))));
    }

    // Runs both ways the copier writes a new file: as an unnamed file, or under a temporary name.
    void fileCopierReplacesOnlyWhole_data()
    {
        QTest::addColumn<bool>("unnamedFiles");
        QTest::newRow("unnamed file") << true;
        QTest::newRow("temporary name") << false;
    }
    // The folder "new/deep" does not exist yet, and the copy ends up inside it below the
    // destination.
    void fileCopierReplacesOnlyWhole()
    {
        QFETCH(bool, unnamedFiles);
        const OpenedDestination destination = openDestination(m_dst);
        FileCopier copier(unnamedFiles);
        copier.setPlace({destination.fd.get()});
        writeTestFile(src(QStringLiteral("f")), "fresh");
        QVERIFY(copier
                    .copyFile(src(QStringLiteral("f")), QStringLiteral("new/deep"),
                              QStringLiteral("f"), false)
                    .ok());
        QCOMPARE(readFile(m_dst + QStringLiteral("/new/deep/f")), QByteArray("fresh"));
        writeTestFile(src(QStringLiteral("f")), "again");
        const FileCopyResult replaced = copier.copyFile(
            src(QStringLiteral("f")), QStringLiteral("new/deep"), QStringLiteral("f"), false);
        // 5 bytes, the length of "again".
        QCOMPARE(replaced.bytes, 5);
        QCOMPARE(readFile(m_dst + QStringLiteral("/new/deep/f")), QByteArray("again"));

        writeTestFile(src(QStringLiteral("f")), QByteArray(200 * 1024, 'x'));
        FileCopyResult failed;
        {
            // 200 KiB against a 32 KiB limit, so the write fails partway through.
            const FileSizeLimit limit(32 * 1024);
            failed = copier.copyFile(src(QStringLiteral("f")), QStringLiteral("new/deep"),
                                     QStringLiteral("f"), false);
        }
        QVERIFY(!failed.ok());
        // The failed replacement leaves "again" in place.
        QCOMPARE(readFile(m_dst + QStringLiteral("/new/deep/f")), QByteArray("again"));
        // A first copy that fails leaves nothing of itself either.
        {
            const FileSizeLimit limit(32 * 1024);
            failed = copier.copyFile(src(QStringLiteral("f")), QStringLiteral("new/deep"),
                                     QStringLiteral("g"), false);
        }
        QVERIFY(!failed.ok());
        // The failed first copy "g" leaves no file and no temporary; only "f" remains.
        QCOMPARE(treeOf(m_dst + QStringLiteral("/new/deep")), QStringList{QStringLiteral("f")});
    }

    // Workers copy small files side by side; what the run logs, in which
    // order, and what it counts is that of one thread copying them in turn.
    void aCopyOnSeveralThreadsLogsAndCountsAsOnOne()
    {
        // Six folders of 40 files each. Files with n % 13 == 3, that is n = 3, 16 and 29, are
        // kTooLarge (32 KiB) and the others are n*97 bytes. The largest of those, 39*97 = 3783,
        // stays under the 16 KiB limit used below.
        for (int folder = 0; folder < 6; ++folder) {
            const QString sub = QStringLiteral("d%1/").arg(folder);
            for (int n = 0; n < 40; ++n)
                writeTestFile(src(sub + QStringLiteral("f%1").arg(n)),
                              QByteArray(n % 13 == 3 ? kTooLarge : n * 97, 'f'));
            // Each folder also gets a pipe, which is left out, and a link to "f1", which is copied
            // as a link.
            QCOMPARE(
                ::mkfifo(QFile::encodeName(src(sub + QStringLiteral("pipe"))).constData(), 0600),
                0);
            QVERIFY(QFile::link(QStringLiteral("f1"), src(sub + QStringLiteral("link"))));
        }
        // A 3 MiB sparse file in d2, refused by the limit like the 32 KiB files.
        makeSparseFile(src(QStringLiteral("d2/large")), qint64{3} << 20);
        const QString serialCopy = m_dir->filePath(QStringLiteral("serial"));
        QVERIFY(QDir().mkpath(serialCopy));
        QVERIFY(QDir().mkpath(m_dst));
        // Copies m_dst's contents into serialCopy, so the serial run and the threaded run start
        // from the same state.
        QVERIFY(QProcess::execute(QStringLiteral("cp"),
                                  {QStringLiteral("-a"), m_dst + "/.", serialCopy + "/."}) == 0);

        // One run into the given destination. It returns ok, the counts and the warnings in order
        // as one list, so a single comparison checks the counts and the log order together.
        const auto run = [&](const QString& destination, int threads) {
            // The log is removed first, so warnings() sees only this run.
            QFile::remove(m_log->logPath(QStringLiteral("Job")));
            QString destino = destination;
            EngineContext ctx = context(m_feedback);
            // The number of threads used for copying; 1 copies on the walking thread alone.
            ctx.copyThreads = threads;
            // Files that cannot be copied: the kernel refuses them half way.
            const FileSizeLimit limit(kTooLarge / 2);
            const bool ok = CopyFolder(m_src, destino, ctx).ok();
            return QStringList{QString::number(ok), QString::number(ctx.filesDone),
                               QString::number(ctx.bytesDone), QString::number(ctx.filesLeftOut)} +
                   warnings();
        };
        const QStringList serial = run(serialCopy, 1);
        // Per folder 37 files and a link copied, three blocked files and a pipe
        // left out; and the large file, blocked too on the walking thread.
        QCOMPARE(serial.mid(0, 4), (QStringList{"1", "228", "426036", "25"}));
        // One warning for each item left out.
        QCOMPARE(serial.size(), 4 + 25);
        // Four threads must log and count exactly what one thread does.
        QCOMPARE(run(m_dst, 4), serial);
        // Both destination trees must end up the same.
        QCOMPARE(treeOf(m_dst), treeOf(serialCopy));
        QCOMPARE(readFile(copyOf(QStringLiteral("d5/f39"))), QByteArray(39 * 97, 'f'));
        // Again over those copies, on as many threads as the machine gives:
        // every file replaces its copy, which brings the spare workers in.
        const QStringList serialAgain = run(serialCopy, 1);
        // The replacing run counts and logs just like the first one.
        QCOMPARE(serialAgain, serial);
        QCOMPARE(run(m_dst, 0), serialAgain);
        QCOMPARE(treeOf(m_dst), treeOf(serialCopy));
    }

    // Each worker cleans the folders it opens: a killed run's temporaries go,
    // also from a folder the earlier copy left read-only, while those of a
    // program still running stay.
    void workersCleanTheFoldersTheyCopyInto_data()
    {
        QTest::addColumn<int>("threads");
        QTest::newRow("one thread") << 1;
        QTest::newRow("four threads") << 4;
    }
    // Temporaries whose owning process is gone are removed, and those of a live process are kept,
    // in both an open folder and a locked one.
    void workersCleanTheFoldersTheyCopyInto()
    {
        QFETCH(int, threads);
        // The child exits at once and is reaped, so its pid belongs to no running process. That
        // gives a stale temporary name that is certain to be dead.
        const pid_t gone = ::fork();
        if (gone == 0)
            ::_exit(0);
        QVERIFY(gone > 0);
        QCOMPARE(::waitpid(gone, nullptr, 0), gone);
        for (const char* sub : {"open", "locked"}) {
            const QString folder = QLatin1String(sub) + QLatin1Char('/');
            for (int n = 0; n < 40; ++n)
                writeTestFile(src(folder + QStringLiteral("f%1").arg(n)), QByteArray(n, 'f'));
            // The name carries the pid of the process that is already gone.
            writeTestFile(copyOf(folder + QStringLiteral(".mvtmp-%1-7").arg(gone)), "stale");
            // pid 1 always runs, so its temporary must stay.
            writeTestFile(copyOf(folder + QStringLiteral(".mvtmp-1-7")), "init's");
        }
        // The earlier copy of "locked" is made read-only, and the run must still clean it and
        // write into it.
        setStamp(QFileInfo(copyOf(QStringLiteral("locked/f0"))).path(), {0555, 1'000'000'000});
        QString destino = m_dst;
        EngineContext ctx = context(m_feedback);
        ctx.copyThreads = threads;
        QVERIFY(CopyFolder(m_src, destino, ctx).ok());
        // 2 folders times 40 files.
        QCOMPARE(ctx.filesDone, 80);
        QVERIFY(warnings().isEmpty());
        for (const char* sub : {"open", "locked"}) {
            const QString folder = QFileInfo(copyOf(QLatin1String(sub) + "/f0")).path();
            // Each folder ends with its 40 files plus the live process's temporary; the stale one
            // is gone.
            QStringList expected{QStringLiteral(".mvtmp-1-7")};
            for (int n = 0; n < 40; ++n)
                expected << QStringLiteral("f%1").arg(n);
            expected.sort();
            QCOMPARE(treeOf(folder), expected);
        }
    }

    // A stop asked at the first yield ends the entry after one file.
    void aStopAskedBetweenFilesEndsTheEntry()
    {
        for (const char* name : {"a", "b", "c"})
            writeTestFile(src(QLatin1String(name)), "x");
        // The feedback asks for a stop once the first yield has been counted.
        m_feedback.stopAfterYields = 1;
        QString destino = m_dst;
        EngineContext ctx = context(m_feedback);
        const EntryOutcome outcome = CopyFolder(m_src, destino, ctx);
        QVERIFY(outcome.stopped);
        QCOMPARE(ctx.filesDone, 1);
    }

    void aStopAskedDuringALargeFileEndsItBetweenPieces_data()
    {
        QTest::addColumn<bool>("oldCopy");
        QTest::newRow("replacing an old copy") << true;
        QTest::newRow("first copy") << false;
    }
    void aStopAskedDuringALargeFileEndsItBetweenPieces()
    {
        QFETCH(bool, oldCopy);
        // 4 * 64 MiB + 1 byte: five pieces if nothing stops it. The file is sparse, so it costs no
        // disk space.
        makeSparseFile(src(QStringLiteral("big.bin")), 4 * kEnginePiece + 1);
        const QString folder = QFileInfo(copyOf(QStringLiteral("big.bin"))).path();
        // The folder exists beforehand, so for a first copy the check below finds it empty rather
        // than missing.
        QVERIFY(QDir().mkpath(folder));
        if (oldCopy)
            writeTestFile(copyOf(QStringLiteral("big.bin")), "old copy");
        m_feedback.stopAfterYields = 1; // asked during the first piece of the file
        QString destino = m_dst;
        EngineContext ctx = context(m_feedback);
        const EntryOutcome outcome = CopyFolder(m_src, destino, ctx);
        QVERIFY(outcome.stopped);
        // It ended at the piece where it was asked (or, when the file waited
        // for a worker's answer, before it began), not at the end of the file.
        QVERIFY(m_feedback.yields <= 2);
        // At most one 64 MiB piece was reported.
        QVERIFY(m_feedback.lastBytes <= kEnginePiece);
        // A file stopped partway is neither counted as done nor warned about.
        QCOMPARE(ctx.filesDone, 0);
        QVERIFY(warnings().isEmpty());
        // A stopped first copy leaves nothing behind, and a stopped replacement keeps the old
        // copy.
        QCOMPARE(treeOf(folder), oldCopy ? QStringList{QStringLiteral("big.bin")} : QStringList());
        if (oldCopy)
            QCOMPARE(readFile(copyOf(QStringLiteral("big.bin"))), QByteArray("old copy"));
    }

    // Runs both ways the copier writes a new file.
    void aStopAskedDuringASmallFirstCopyLeavesNothing_data()
    {
        QTest::addColumn<bool>("unnamedFiles");
        QTest::newRow("unnamed file") << true;
        QTest::newRow("temporary name") << false;
    }
    void aStopAskedDuringASmallFirstCopyLeavesNothing()
    {
        QFETCH(bool, unnamedFiles);
        writeTestFile(src(QStringLiteral("f")), QByteArray(256 * 1024, 'f'));
        QVERIFY(QDir().mkpath(m_dst));
        const OpenedDestination destination = openDestination(m_dst);
        // The same stop is tried with the copier's aside threshold at 2^40, far above the 256 KiB
        // file, and at 0, below it.
        for (const std::int64_t asideFrom : {std::int64_t{1} << 40, std::int64_t{0}}) {
            FileCopier copier(unnamedFiles);
            copier.setPlace({destination.fd.get()});
            copier.setAsideFrom(asideFrom);
            int pieces = 0;
            // The callback returns true after the first 64 KiB piece and false after the second,
            // which asks the copier to stop; pieces ends at 2.
            copier.setChunkProgress(64 * 1024, [&pieces](std::int64_t) { return ++pieces < 2; });
            const FileCopyResult result =
                copier.copyFile(src(QStringLiteral("f")), QString(), QStringLiteral("f"), false);
            QVERIFY(result.stopped);
            QVERIFY(!result.ok());
            QCOMPARE(pieces, 2);
            // Neither threshold leaves a file or a temporary in the destination.
            QCOMPARE(treeOf(m_dst), QStringList());
        }
    }

    // What the source undergoes after its first piece, whether the copier reports it as changed,
    // and the size stored in the end.
    void aFileChangedWhileItIsReadIsSavedAsRead_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<qint64>("stored");
        QTest::newRow("unchanged") << "none" << false << qint64(256 * 1024);
        // A file that grows is still stored at the 256 KiB it had when the copy began.
        QTest::newRow("grows") << "grow" << true << qint64(256 * 1024);
        // A file that shrinks is stored at its new 100 KiB.
        QTest::newRow("shrinks") << "shrink" << true << qint64(100 * 1024);
        // "rewrite" only moves the modification time on by one second, and that alone must count
        // as a change.
        QTest::newRow("rewritten in place") << "rewrite" << true << qint64(256 * 1024);
    }
    void aFileChangedWhileItIsReadIsSavedAsRead()
    {
        QFETCH(QString, change);
        QFETCH(bool, changed);
        QFETCH(qint64, stored);
        const QString path = src(QStringLiteral("f"));
        writeTestFile(path, QByteArray(256 * 1024, 'o'));
        // A fixed time, so the one-second step later is certain to differ from it.
        setStamp(path, {0644, 1'000'000'000});
        const OpenedDestination destination = openDestination(m_dst);
        FileCopier copier;
        copier.setPlace({destination.fd.get()});
        // After the first piece is read, another program changes the file.
        copier.setChunkProgress(64 * 1024, [&](std::int64_t copied) {
            QFile file(path);
            // Acts only once, at the first 64 KiB piece; every other call lets the copy go on.
            if (copied != 64 * 1024 || change == QLatin1String("none"))
                return true;
            if (change == QLatin1String("shrink"))
                return file.resize(100 * 1024);
            // For "rewrite" the file is opened and closed without writing, and only its time
            // changes below.
            if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
                return false;
            if (change == QLatin1String("grow"))
                return file.write("more") == 4;
            file.close();
            setStamp(path, {0644, 1'000'000'001});
            return true;
        });
        const FileCopyResult result = copier.copyFile(path, QString(), QStringLiteral("f"), false);
        QVERIFY(result.ok());
        QCOMPARE(result.changed, changed);
        QCOMPARE(QFileInfo(m_dst + QStringLiteral("/f")).size(), stored);
    }

    void aChangedFileGivesAWarningAndCountsAsSaved()
    {
        // 64 MiB + 1 byte, so two pieces.
        makeSparseFile(src(QStringLiteral("big.bin")), kEnginePiece + 1);
        RecordingFeedback feedback;
        feedback.onYield = [this, &feedback](int) {
            // After the first piece is reported, the file is cut to 1 KiB.
            if (feedback.lastBytes == kEnginePiece) // the first piece is read: the file is cut
                QFile::resize(src(QStringLiteral("big.bin")), 1024);
        };
        QString destino = m_dst;
        EngineContext ctx = context(feedback);
        QVERIFY(CopyFolder(m_src, destino, ctx).ok());
        // A changed file gets text 272, a space and the path, with no '=' and no reason.
        QCOMPARE(warnings(),
                 QStringList{ResText(272).trimmed() + QLatin1Char(' ') + src("big.bin")});
        // A changed file counts as saved, not as left out.
        QCOMPARE(ctx.filesDone, 1);
        QCOMPARE(ctx.filesLeftOut, 0);
        // The stored copy keeps the 64 MiB that had been read before the cut.
        QCOMPARE(QFileInfo(copyOf(QStringLiteral("big.bin"))).size(), kEnginePiece);
    }

    // Links are copied as links, with their target text as it stands, whether it is relative,
    // absolute, a loop or points nowhere.
    void linksAreCopiedAsLinks()
    {
        writeTestFile(src(QStringLiteral("a.doc")), "a");
        QVERIFY(QFile::link(QStringLiteral("a.doc"), src(QStringLiteral("to-a"))));
        QVERIFY(QFile::link(QStringLiteral("/etc"), src(QStringLiteral("to-etc"))));
        QVERIFY(QDir().mkpath(src(QStringLiteral("Sub"))));
        QVERIFY(QFile::link(QStringLiteral(".."), src(QStringLiteral("Sub/loop"))));
        QVERIFY(QFile::link(QStringLiteral("nowhere"), src(QStringLiteral("dangling"))));
        // A plain file already stands under the link's name and must be replaced by the link.
        writeTestFile(copyOf(QStringLiteral("to-a")), "an old plain file");
        QString destino = m_dst;
        EngineContext ctx = context(m_feedback);
        QVERIFY(CopyFolder(m_src, destino, ctx).ok());
        QVERIFY(warnings().isEmpty());
        for (const auto& [name, target] :
             {std::pair{"to-a", "a.doc"}, std::pair{"to-etc", "/etc"}, std::pair{"Sub/loop", ".."},
              std::pair{"dangling", "nowhere"}}) {
            const QFileInfo copy(copyOf(QLatin1String(name)));
            QVERIFY2(copy.isSymLink(), name);
            QCOMPARE(linkText(copy.filePath()), QByteArray(target));
        }
        // Reading through the copied link reaches the copied a.doc.
        QCOMPARE(readFile(copyOf(QStringLiteral("to-a"))), QByteArray("a"));
        // Nothing was followed: no copy of /etc, no endless loop.
        QCOMPARE(treeOf(m_dst + QStringLiteral("/Root") + m_src),
                 QStringList({QStringLiteral("Sub"), QStringLiteral("Sub/loop"),
                              QStringLiteral("a.doc"), QStringLiteral("dangling"),
                              QStringLiteral("to-a"), QStringLiteral("to-etc")}));
        // /etc was not copied under the destination's Root.
        QVERIFY(!QFileInfo::exists(m_dst + QStringLiteral("/Root/etc")));
    }

    // A folder entry that is itself a link is followed, and its copy lands under the link's name.
    void aFolderEntryThatIsALinkIsFollowed()
    {
        writeTestFile(src(QStringLiteral("real/a")), "a");
        QVERIFY(QFile::link(src(QStringLiteral("real")), src(QStringLiteral("named"))));
        QString destino = m_dst;
        EngineContext ctx = context(m_feedback);
        QVERIFY(CopyFolder(src(QStringLiteral("named")), destino, ctx).ok());
        QCOMPARE(readFile(copyOf(QStringLiteral("named/a"))), QByteArray("a"));
    }

    // A pipe is never opened for copying; it gets one warning and leaves no copy.
    void specialFilesAreSkippedWithAWarning()
    {
        writeTestFile(src(QStringLiteral("plain")), "p");
        QCOMPARE(::mkfifo(QFile::encodeName(src(QStringLiteral("pipe"))).constData(), 0600), 0);
        QString destino = m_dst;
        EngineContext ctx = context(m_feedback);
        QVERIFY(CopyFolder(m_src, destino, ctx).ok());
        QCOMPARE(readFile(copyOf(QStringLiteral("plain"))), QByteArray("p"));
        QVERIFY(!QFileInfo::exists(copyOf(QStringLiteral("pipe"))));
        QCOMPARE(warnings().size(), 1);
        QVERIFY(warnings().first().startsWith(warningFor(src(QStringLiteral("pipe")))));
    }

    // Mode and time of files, of a file large enough for the aside threshold, of folders with
    // contents, and of empty folders.
    void copiesKeepPermissionBitsAndTimes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<unsigned>("mode");
        QTest::newRow("private file") << "file" << 0600u;
        QTest::newRow("group file") << "file" << 0640u;
        QTest::newRow("program") << "file" << 0755u;
        QTest::newRow("read-only file") << "file" << 0444u;
        QTest::newRow("large private file") << "large" << 0600u;
        QTest::newRow("large shared file") << "large" << 0664u;
        QTest::newRow("private folder") << "folder" << 0700u;
        QTest::newRow("shared folder") << "folder" << 0775u;
        QTest::newRow("read-only folder") << "folder" << 0555u;
        QTest::newRow("empty private folder") << "empty" << 0700u;
        QTest::newRow("empty read-only folder") << "empty" << 0555u;
    }
    // A read-only folder must get its copied mode and time back, even though files are written
    // into it.
    void copiesKeepPermissionBitsAndTimes()
    {
        QFETCH(QString, kind);
        QFETCH(unsigned, mode);
        const QString item = src(QStringLiteral("item"));
        if (kind == QLatin1String("folder"))
            writeTestFile(item + QStringLiteral("/inside"), "x");
        else if (kind == QLatin1String("empty"))
            QVERIFY(QDir().mkpath(item));
        else
            writeTestFile(item, kind == QLatin1String("large")
                                    ? QByteArray(kFirstCopyAsideFrom + 10, 'l')
                                    : QByteArray("small"));
        // The first copy, then one that replaces it, each with the source as it is then.
        for (const qint64 modified : {qint64(981'173'106), qint64(1'234'567'890)}) {
            setStamp(item, {mode, modified});
            QString destino = m_dst;
            EngineContext ctx = context(m_feedback);
            QVERIFY(CopyFolder(m_src, destino, ctx).ok());
            QVERIFY(warnings().isEmpty());
            QCOMPARE(stampOf(copyOf(QStringLiteral("item"))), (Stamp{mode, modified}));
        }
        // A 0555 folder could not be emptied when the temporary folder is removed.
        setStamp(item, {0700, 0}); // so that the temporary folder can go
    }

    // A read-only folder, copied twice, must take the second version of its file when the run does
    // not use root's rights.
    void aReadOnlyFolderIsCopiedAgainByItsOwner()
    {
        writeTestFile(src(QStringLiteral("locked/f")), "first");
        // Each round locks the source folder at 0555 and checks the copy's file and its 0555 mode.
        // It then unlocks the source, so the next round can write into it.
        const auto copyTwice = [this] {
            for (const char* content : {"first", "second"}) {
                writeTestFile(src(QStringLiteral("locked/f")), content);
                setStamp(src(QStringLiteral("locked")), {0555, 1'000'000'000});
                QString destino = m_dst;
                RecordingFeedback feedback;
                EngineContext ctx = context(feedback);
                if (!CopyFolder(m_src, destino, ctx).ok() || !warnings().isEmpty() ||
                    readFile(copyOf(QStringLiteral("locked/f"))) != content ||
                    stampOf(copyOf(QStringLiteral("locked"))).mode != 0555)
                    return false;
                setStamp(src(QStringLiteral("locked")), {0755, 1'000'000'000});
            }
            return true;
        };
        // A user other than root can run the check directly.
        if (::geteuid() != 0) {
            QVERIFY(copyTwice());
            return;
        }
#if defined(__SANITIZE_THREAD__)
        // Its tables do not survive threads started again after a fork.
        QSKIP("copies on threads in a forked child cannot run under ThreadSanitizer");
#endif
        // The owner's rights are what counts: as root they would not be checked.
        QVERIFY(QDir().mkpath(m_dst));
        // The empty path added next stands for the temporary folder itself, so that folder is
        // handed over too.
        QStringList owned = treeOf(m_dir->path());
        owned << QString();
        // lchown changes links themselves and not their targets.
        for (const QString& path : owned)
            QCOMPARE(::lchown(QFile::encodeName(m_dir->filePath(path)).constData(), 65534, 65534),
                     0);
        const pid_t child = ::fork();
        // The group is dropped before the user, because once the uid is no longer root the gid can
        // no longer be changed. The exit code reports the result.
        if (child == 0)
            ::_exit(::setgid(65534) == 0 && ::setuid(65534) == 0 && copyTwice() ? 0 : 1);
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        // Unlocks the copy so the temporary folder can be removed.
        setStamp(copyOf(QStringLiteral("locked")), {0755, 0}); // so that the folder can go
    }

    void foldersAboveTheSourcesStayAsPrivateAsTheirs()
    {
        // The test's temporary folder is 0700: its mirror too, and every folder
        // down to the copied one.
        writeTestFile(src(QStringLiteral("a")), "a");
        // The source folder gets its own mode and time, which its mirror must take exactly.
        setStamp(m_src, {0750, 1'000'000'000});
        QString destino = m_dst;
        EngineContext ctx = context(m_feedback);
        QVERIFY(CopyOneFile(src(QStringLiteral("a")), destino, ctx).ok());
        // The mirror of the temporary folder above the source gets that folder's 0700.
        QCOMPARE(stampOf(m_dst + QStringLiteral("/Root") + m_dir->path()).mode, 0700u);
        QCOMPARE(stampOf(m_dst + QStringLiteral("/Root") + m_src), (Stamp{0750, 1'000'000'000}));
    }

    // Temporary files of the program's, whichever process writes them, are no
    // files of the user's: a walk leaves them out without a word.
    void theProgramsTemporariesAreNotBackedUp()
    {
        writeTestFile(src(QStringLiteral("a")), "a");
        // These names match the program's temporary patterns and are left out without a warning.
        for (const char* name : {".mvtmp-99999999-1", ".mvtmp-1-job-2", ".a.zip.mvzip-Ab12Cd"})
            writeTestFile(src(QLatin1String(name)), "being written");
        // Without the archive name in front, the same suffix is an ordinary user file, and it is
        // copied.
        writeTestFile(src(QStringLiteral(".mvzip-Ab12Cd")), "the user's own");
        QString destino = m_dst;
        EngineContext ctx = context(m_feedback);
        QVERIFY(CopyFolder(m_src, destino, ctx).ok());
        // An empty relative path gives the mirror of the source folder itself.
        QCOMPARE(treeOf(copyOf(QString())), (QStringList{".mvzip-Ab12Cd", "a"}));
        QVERIFY(warnings().isEmpty());
    }

    // A folder inside the destination that refuses writing is a warning for
    // each file that would go there; the others are copied.
    void aFolderInsideTheDestinationThatRefusesIsOneWarningAFile()
    {
        writeTestFile(src(QStringLiteral("a")), "a");
        writeTestFile(src(QStringLiteral("locked/b")), "b");
        writeTestFile(src(QStringLiteral("locked/c")), "c");
        QVERIFY(QDir().mkpath(copyOf(QStringLiteral("locked"))));
        const QByteArray locked = QFile::encodeName(copyOf(QStringLiteral("locked")));
        // The copy's folder is opened as a folder, so its attribute flags can be read and set.
        const UniqueFd fd(::open(locked.constData(), O_RDONLY | O_DIRECTORY));
        int flags = 0;
        // File systems without attribute flags fail this call, and the test is then skipped.
        if (!fd.valid() || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0)
            QSKIP("no file attributes here");
        flags |= FS_IMMUTABLE_FL;
        // Setting the immutable flag needs privilege; without it the test is skipped.
        if (::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) != 0)
            QSKIP("making a folder immutable needs root");
        // The flag is cleared on every way out of the test, so the temporary folder can be
        // removed.
        const auto mutableAgain = qScopeGuard([&] {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags);
        });
        QString destino = m_dst;
        EngineContext ctx = context(m_feedback);
        QVERIFY(CopyFolder(m_src, destino, ctx).ok());
        // A single locked folder does not become a failure of the whole destination.
        QVERIFY(ctx.destinationFailure.isEmpty());
        // Only "a" is copied.
        QCOMPARE(ctx.filesDone, 1);
        QCOMPARE(readFile(copyOf(QStringLiteral("a"))), QByteArray("a"));
        const QStringList lines = warnings();
        // One warning for each file that would go into the locked folder, in order.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).startsWith(warningFor(src(QStringLiteral("locked/b")))),
                 qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).startsWith(warningFor(src(QStringLiteral("locked/c")))),
                 qPrintable(lines.at(1)));
    }

    // Runs both ways the copier writes a new file.
    void aKilledFirstCopyLeavesNothingUnderItsNameAndTheNextRunCleansUp_data()
    {
        QTest::addColumn<bool>("unnamedFiles");
        QTest::newRow("unnamed file") << true;
        QTest::newRow("temporary name") << false;
    }
    void aKilledFirstCopyLeavesNothingUnderItsNameAndTheNextRunCleansUp()
    {
        QFETCH(bool, unnamedFiles);
        // The file is at least 4 MiB and at least twice kFirstCopyAsideFrom, so the helper's first
        // 64 KiB piece ends well before the file does.
        const QByteArray big(qMax<qint64>(4 << 20, 2 * kFirstCopyAsideFrom), 'b');
        writeTestFile(src(QStringLiteral("big")), big);
        const QString folder = QFileInfo(copyOf(QStringLiteral("big"))).path();
        QProcess helper;
        // The helper copies into the copy's own folder with an empty relative path, so its file
        // lands just where the engine's copy of "big" will.
        helper.start(QStringLiteral(COPY_KILL_HELPER),
                     {src(QStringLiteral("big")), folder, QStringLiteral("big"),
                      unnamedFiles ? QStringLiteral("unnamed") : QStringLiteral("named")});
        // The helper prints "copying" from inside its first piece and then waits forever, so the
        // kill below lands in the middle of the copy.
        QVERIFY(helper.waitForReadyRead(30000));
        QCOMPARE(helper.readAll(), QByteArray("copying\n"));
        // The temporary name the helper uses in named mode: its pid followed by 1.
        const QString leftover = QStringLiteral(".mvtmp-%1-1").arg(helper.processId());
        // Kills the helper outright, so it gets no chance to clean up.
        helper.kill();
        QVERIFY(helper.waitForFinished(30000));
        // An unnamed file leaves nothing behind, while a temporary name stays until a later run.
        QCOMPARE(treeOf(folder), unnamedFiles ? QStringList() : QStringList{leftover});

        // Next to it: names that only look like ours, and one of a running program.
        const QStringList foreign{QStringLiteral(".mvtmp-1-1"), QStringLiteral(".mvtmp-notours"),
                                  QStringLiteral("mvtmp-5-5"), QStringLiteral(".mvtmp-7-7-7")};
        for (const QString& name : foreign)
            writeTestFile(folder + QLatin1Char('/') + name, "keep");
        // A folder carrying that pattern, which the run must also keep.
        QVERIFY(QDir(folder).mkdir(QStringLiteral(".mvtmp-99999999-1")));
        QString destino = m_dst;
        EngineContext ctx = context(m_feedback);
        // The next run completes the copy and removes the killed helper's temporary.
        QVERIFY(CopyFolder(m_src, destino, ctx).ok());
        QCOMPARE(readFile(copyOf(QStringLiteral("big"))), big);
        QStringList expected = foreign;
        expected << QStringLiteral(".mvtmp-99999999-1") << QStringLiteral("big");
        expected.sort();
        QCOMPARE(treeOf(folder), expected);
    }
};

// Makes a main with a QCoreApplication and no GUI, which runs every private slot as a test.
QTEST_GUILESS_MAIN(TestCopyEngine)
#include "tst_copyengine.moc"
