/*
 * Tests the copy engine's mode that copies only what changed. Helpers build stat records by hand
 * and set or read modification times to the nanosecond. Each test writes files under a temporary
 * source folder, runs CopyFolder or CopyOneFile into one or two destination folders, and checks
 * the counters left in the EngineContext. It also checks the bytes, times and mode bits of the
 * copies, and whether two versions share an inode. init gives every test a fresh folder, log and
 * feedback recorder, so no test sees another's files. CopyLookup is also asked directly, and its
 * answers must agree with what a real run does.
 */
#include "RecordingFeedback.h"
#include "TestFiles.h"
#include "core/engines/copy/ChangedFile.h"
#include "core/engines/copy/CopyEngine.h"
#include "core/engines/copy/CopyLookup.h"
#include "core/engines/destinations/MirrorPaths.h"
#include "core/log/LogReader.h"
#include "core/platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

using namespace mirtavel;

namespace {

// Nanoseconds per second. Every time in this file is a nanosecond count since the epoch.
constexpr qint64 kSecond = 1'000'000'000;
// A modification time with nanoseconds of its own.
constexpr qint64 kSourceTime = 1'700'000'000 * kSecond + 123'456'789;

// Splits a nanosecond count into whole seconds and a remainder. For kSourceTime that gives tv_sec
// 1700000000 and tv_nsec 123456789. Every count used here is positive, so the remainder is never
// negative.
timespec timeOf(qint64 nanoseconds)
{
    return {static_cast<time_t>(nanoseconds / kSecond), static_cast<long>(nanoseconds % kSecond)};
}

// Builds a stat record for sameStamp without touching the disk. Only the type, mode, size and
// modification time are filled; every other field stays zero from the empty initialiser.
struct stat fileStat(qint64 size, qint64 modified, mode_t mode = 0644)
{
    struct stat info
    {
    };
    // S_IFREG marks a regular file. The link check in sameStampAsTheDestinationKeepsTimes swaps
    // this for S_IFLNK.
    info.st_mode = S_IFREG | mode;
    info.st_size = size;
    info.st_mtim = timeOf(modified);
    return info;
}

// Sets the access and modification times to the same value. AT_SYMLINK_NOFOLLOW changes a link's
// own times, not its target's. Returns false on failure so that the caller's QVERIFY stops the
// test.
bool setModified(const QString& path, qint64 nanoseconds)
{
    const timespec times[2] = {timeOf(nanoseconds), timeOf(nanoseconds)};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) ==
           0;
}

// Uses lstat, so a symbolic link is described as itself rather than as the file it points to.
struct stat statOf(const QString& path)
{
    struct stat info
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

// Rebuilds the full nanosecond count, so it can be compared exactly with what setModified wrote.
// For example, kSourceTime comes back as 1700000000 seconds plus 123456789 ns.
qint64 modifiedOf(const QString& path)
{
    const struct stat info = statOf(path);
    return qint64{info.st_mtim.tv_sec} * kSecond + info.st_mtim.tv_nsec;
}

} // namespace

// Copies of only what changed: which files a run copies again, which it leaves
// alone, and how versions share the copies of unchanged files.
class TestOnlyChanged : public QObject
{
    Q_OBJECT

private:
    // Replaced in init before every test. Dropping the old one removes everything the previous
    // test made.
    std::unique_ptr<QTemporaryDir> m_dir;
    // A fixed time handed to LogMe, so anything the log derives from the clock is the same on
    // every run.
    FixedClock m_clock{QDateTime(QDate(2026, 3, 9), QTime(8, 0))};
    std::unique_ptr<LogMe> m_log;
    // Reset in init. whatTheCopyDoes reads lastFiles from it.
    RecordingFeedback m_feedback;

    QString src() const { return m_dir->filePath(QStringLiteral("src")); }
    QString src(const QString& name) const { return src() + QLatin1Char('/') + name; }
    QString version(const QString& name) const { return m_dir->filePath(name); }
    // Where the copy of a source file lands below a destination.
    QString copyIn(const QString& destination, const QString& name) const
    {
        // src(name) is absolute and starts with '/'. The copy of <tmp>/src/data.txt therefore
        // lands at destination + "/Root<tmp>/src/data.txt", the same Root layout MirrorFolder
        // gives POSIX paths.
        return destination + QStringLiteral("/Root") + src(name);
    }
    // Builds a new context for each run, so the counters read afterwards belong to that run alone.
    // An empty earlier names no earlier version to link from.
    EngineContext context(bool onlyChanged, const QString& earlier = QString())
    {
        EngineContext ctx{*m_log, m_feedback, QStringLiteral("Job"),
                          Excecoes::fromJob(BackUpJob())};
        ctx.copiesOnlyChanged = onlyChanged;
        ctx.earlierVersion = earlier;
        return ctx;
    }
    // One run of a folder entry into `destination`.
    EngineContext copy(const QString& destination, bool onlyChanged,
                       const QString& earlier = QString())
    {
        EngineContext ctx = context(onlyChanged, earlier);
        // The destination is passed as a local copy, so the caller's string stays as given
        // whatever CopyFolder does with its argument.
        QString destino = destination;
        const EntryOutcome outcome = CopyFolder(src(), destino, ctx);
        // A failure only warns. The counters in the returned context still let the test's own
        // comparisons fail.
        if (!outcome.ok())
            qWarning("copy failed: %s", qPrintable(outcome.failure));
        return ctx;
    }
    // Returns every message in the log file of the job "Job", not only warnings. Tests expect it
    // to be empty after a clean run.
    QStringList warnings() const
    {
        QStringList lines;
        for (const LogEntry& entry : readLogFile(m_log->logPath(QStringLiteral("Job"))).entries)
            lines << entry.message;
        return lines;
    }

private slots:
    void init()
    {
        // QTemporaryDir replaces the XXXXXX with a unique suffix under /tmp.
        m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/mvchanged-XXXXXX"));
        QVERIFY(QDir().mkpath(src()));
        m_log = std::make_unique<LogMe>(m_dir->filePath(QStringLiteral("home")), m_clock);
        QVERIFY(QDir().mkpath(m_log->programFolder()));
        m_log->LOGLevelAtual = 2;
        // Clears whatever the previous test recorded.
        m_feedback = RecordingFeedback();
    }

    // Each row compares one destination copy against a fixed source stamp of 5 bytes, kSourceTime
    // and mode 0644. The comparison uses either the fine or the two-second time grain.
    void sameStampAsTheDestinationKeepsTimes_data()
    {
        QTest::addColumn<qint64>("copySize");
        QTest::addColumn<qint64>("copyTime");
        QTest::addColumn<bool>("twoSeconds");
        QTest::addColumn<uint>("copyMode");
        QTest::addColumn<bool>("same");
        const qint64 size = 5;
        const qint64 t = kSourceTime;
        const uint mode = 0644;
        QTest::newRow("unchanged") << size << t << false << mode << true;
        QTest::newRow("size differs") << size + 1 << t << false << mode << false;
        QTest::newRow("a nanosecond older") << size << t - 1 << false << mode << false;
        QTest::newRow("copy newer") << size << t + kSecond << false << mode << false;
        // A destination that keeps only whole seconds gives t minus 123456789 ns. That still
        // counts as the same, as do the 10 ms and microsecond truncations below.
        QTest::newRow("destination keeps whole seconds")
            << size << t - t % kSecond << false << mode << true;
        QTest::newRow("destination keeps 10 ms")
            << size << t - t % 10'000'000 << false << mode << true;
        QTest::newRow("destination keeps microseconds")
            << size << t - t % 1000 << false << mode << true;
        // A whole second off is a real change on a fine destination, unlike the truncations above.
        QTest::newRow("a second older on a fine destination")
            << size << t - kSecond << false << mode << false;
        QTest::newRow("bits differ") << size << t << false << 0600u << false;
        // Under the two-second grain, 1.9 s older and 1 s newer both count as the same stamp, but
        // 2 s apart does not.
        QTest::newRow("FAT rounds down 1.9 s")
            << size << t - 19 * kSecond / 10 << true << mode << true;
        QTest::newRow("FAT copy newer by 1 s") << size << t + kSecond << true << mode << true;
        QTest::newRow("FAT 2 s apart") << size << t - 2 * kSecond << true << mode << false;
        QTest::newRow("FAT size differs") << size - 1 << t << true << mode << false;
        // FAT keeps no bits: those the mount gives are no change.
        QTest::newRow("FAT bits differ") << size << t << true << 0755u << true;
    }
    void sameStampAsTheDestinationKeepsTimes()
    {
        QFETCH(qint64, copySize);
        QFETCH(qint64, copyTime);
        QFETCH(bool, twoSeconds);
        QFETCH(uint, copyMode);
        QFETCH(bool, same);
        // The rows show that the second member decides whether mode bits count. 0600 against 0644
        // differs under the fine rules, while 0755 is ignored under the two-second rules.
        const StampRules rules = twoSeconds ? StampRules{TimeGrain::TwoSeconds, false}
                                            : StampRules{TimeGrain::Fine, true};
        QCOMPARE(sameStamp(fileStat(5, kSourceTime), fileStat(copySize, copyTime, copyMode), rules),
                 same);
        // A link never stands for a file of the same size and time.
        struct stat link = fileStat(copySize, copyTime);
        // Same size and time, but of link type: this must never match a regular source.
        link.st_mode = S_IFLNK | 0777;
        QVERIFY(!sameStamp(fileStat(5, kSourceTime), link, rules));
    }

    // Each row prepares (or leaves out) a copy of data.txt in the destination, runs a copy, and
    // states whether that copy should be replaced.
    void whatTheCopyDoes_data()
    {
        QTest::addColumn<bool>("onlyChanged");
        QTest::addColumn<QByteArray>("target"); // empty: no copy there yet
        QTest::addColumn<qint64>("targetTime");
        QTest::addColumn<uint>("targetMode");
        QTest::addColumn<bool>("copied");
        // The source holds "abcd" with bits 0640; a target that is left alone
        // keeps its own bytes, which only a copy would replace.
        const qint64 t = kSourceTime;
        const uint mode = 0640;
        QTest::newRow("unchanged") << true << QByteArray("WXYZ") << t << mode << false;
        QTest::newRow("size differs") << true << QByteArray("abc") << t << mode << true;
        QTest::newRow("time differs by a microsecond")
            << true << QByteArray("WXYZ") << t + 1000 << mode << true;
        QTest::newRow("bits differ") << true << QByteArray("WXYZ") << t << 0644u << true;
        QTest::newRow("target missing") << true << QByteArray() << t << mode << true;
        // A target an hour newer is still copied, so only an exact stamp match leaves a copy
        // alone, not mere age.
        QTest::newRow("target newer")
            << true << QByteArray("WXYZ") << t + 3600 * kSecond << mode << true;
        QTest::newRow("every file: unchanged is copied too")
            << false << QByteArray("WXYZ") << t << mode << true;
    }
    void whatTheCopyDoes()
    {
        QFETCH(bool, onlyChanged);
        QFETCH(QByteArray, target);
        QFETCH(qint64, targetTime);
        QFETCH(uint, targetMode);
        QFETCH(bool, copied);
        QVERIFY(writeTestFile(src(QStringLiteral("data.txt")), "abcd"));
        // The chmod is separate so the source ends up exactly 0640 whatever the process umask.
        QVERIFY(::chmod(QFile::encodeName(src(QStringLiteral("data.txt"))).constData(), 0640) == 0);
        QVERIFY(setModified(src(QStringLiteral("data.txt")), kSourceTime));
        const QString destination = version(QStringLiteral("dst"));
        const QString copyPath = copyIn(destination, QStringLiteral("data.txt"));
        // A row with empty target bytes means no copy exists before the run.
        if (!target.isEmpty()) {
            QVERIFY(writeTestFile(copyPath, target));
            QVERIFY(::chmod(QFile::encodeName(copyPath).constData(), targetMode) == 0);
            // The time is set after writing and chmod, so that the write cannot move it away from
            // targetTime.
            QVERIFY(setModified(copyPath, targetTime));
        }
        const EngineContext ctx = copy(destination, onlyChanged);
        // The one source file is counted exactly once, either as done or as unchanged, never as
        // left out.
        QCOMPARE(ctx.filesDone, copied ? 1 : 0);
        QCOMPARE(ctx.filesUnchanged, copied ? 0 : 1);
        QCOMPARE(ctx.filesLeftOut, 0);
        QCOMPARE(readTestFile(copyPath), copied ? QByteArray("abcd") : target);
        // A copy gets the source's time and bits; a copy left alone keeps its own.
        QCOMPARE(modifiedOf(copyPath), copied ? kSourceTime : targetTime);
        QCOMPARE(statOf(copyPath).st_mode & 0777, copied ? 0640u : targetMode);
        QVERIFY(warnings().isEmpty());
        // lastFiles is 1 in every row, so a file left alone still counts in the feedback.
        QCOMPARE(m_feedback.lastFiles, 1);
    }

    // Three entries, one of them a symbolic link. The link is counted in filesDone and
    // filesUnchanged like a file.
    void aSecondRunLeavesEveryCopyAloneAndTheNextCopiesWhatChanged()
    {
        QVERIFY(writeTestFile(src(QStringLiteral("a.txt")), "alpha"));
        QVERIFY(writeTestFile(src(QStringLiteral("deep/b.txt")), "beta"));
        QVERIFY(QFile::link(QStringLiteral("a.txt"), src(QStringLiteral("link"))));
        const QString destination = version(QStringLiteral("dst"));
        const EngineContext first = copy(destination, true);
        QCOMPARE(first.filesDone, 3);
        const EngineContext second = copy(destination, true);
        QCOMPARE(second.filesDone, 0);
        QCOMPARE(second.filesUnchanged, 3);
        // A run in which nothing changed writes no bytes.
        QCOMPARE(second.bytesDone, 0);

        // The longer text changes the size, so the change is seen even when the time lands in the
        // same second as before.
        QVERIFY(writeTestFile(src(QStringLiteral("deep/b.txt")), "beta, longer"));
        const EngineContext third = copy(destination, true);
        QCOMPARE(third.filesDone, 1);
        QCOMPARE(third.filesUnchanged, 2);
        QCOMPARE(readTestFile(copyIn(destination, QStringLiteral("deep/b.txt"))),
                 QByteArray("beta, longer"));
        QVERIFY(warnings().isEmpty());
    }

    // Versions share unchanged files as hard links, and a later change in one version must create
    // a new inode rather than alter the shared one.
    void versionsLinkUnchangedFilesAndNeverWriteThroughALink()
    {
        QVERIFY(writeTestFile(src(QStringLiteral("a.txt")), "alpha"));
        QVERIFY(writeTestFile(src(QStringLiteral("deep/b.txt")), "beta"));
        const QString monday = version(QStringLiteral("bk_Monday"));
        const QString tuesday = version(QStringLiteral("bk_Tuesday"));
        QCOMPARE(copy(monday, true).filesDone, 2);

        // The next version links both files to the earlier one's copies.
        const EngineContext linked = copy(tuesday, true, monday);
        QCOMPARE(linked.filesDone, 0);
        QCOMPARE(linked.filesUnchanged, 2);
        for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("deep/b.txt")}) {
            // The same inode and a link count of 2 show that Tuesday holds a hard link to Monday's
            // copy, not a second copy.
            QCOMPARE(statOf(copyIn(tuesday, name)).st_ino, statOf(copyIn(monday, name)).st_ino);
            QCOMPARE(statOf(copyIn(monday, name)).st_nlink, nlink_t{2});
        }

        // A file that changed is a new file in the version being written: the
        // earlier version keeps its copy.
        QVERIFY(writeTestFile(src(QStringLiteral("deep/b.txt")), "BETA!"));
        // Monday's b.txt drops back to one link and keeps "beta". The new content was therefore
        // written to a new inode in Tuesday, not through the shared link.
        const EngineContext changed = copy(tuesday, true, monday);
        QCOMPARE(changed.filesDone, 1);
        QCOMPARE(changed.filesUnchanged, 1);
        QCOMPARE(readTestFile(copyIn(tuesday, QStringLiteral("deep/b.txt"))), QByteArray("BETA!"));
        QCOMPARE(readTestFile(copyIn(monday, QStringLiteral("deep/b.txt"))), QByteArray("beta"));
        QCOMPARE(statOf(copyIn(monday, QStringLiteral("deep/b.txt"))).st_nlink, nlink_t{1});

        // Monday comes round again: its old copy is replaced by a link to
        // Tuesday's, and a later change written into Tuesday leaves Monday alone.
        const EngineContext again = copy(monday, true, tuesday);
        QCOMPARE(again.filesDone, 0);
        QCOMPARE(again.filesUnchanged, 2);
        QCOMPARE(readTestFile(copyIn(monday, QStringLiteral("deep/b.txt"))), QByteArray("BETA!"));
        QVERIFY(writeTestFile(src(QStringLiteral("deep/b.txt")), "gamma, changed"));
        QCOMPARE(copy(tuesday, true, monday).filesDone, 1);
        QCOMPARE(readTestFile(copyIn(tuesday, QStringLiteral("deep/b.txt"))),
                 QByteArray("gamma, changed"));
        QCOMPARE(readTestFile(copyIn(monday, QStringLiteral("deep/b.txt"))), QByteArray("BETA!"));
        QCOMPARE(readTestFile(copyIn(monday, QStringLiteral("a.txt"))), QByteArray("alpha"));
        // No temporary link is left behind.
        const QDir deep(copyIn(tuesday, QStringLiteral("deep")));
        // QDir::Hidden is included so that a leftover temporary dot-file would show up in the
        // list.
        QCOMPARE(deep.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("b.txt")});
        QVERIFY(warnings().isEmpty());
    }

    // A change of bits alone reaches the copy; a copy linked with an earlier
    // version gets an inode of its own, so that version keeps its bits.
    void bitsAloneChangedReachTheCopyAndNoOtherVersion()
    {
        QVERIFY(writeTestFile(src(QStringLiteral("a.txt")), "alpha"));
        QVERIFY(::chmod(QFile::encodeName(src(QStringLiteral("a.txt"))).constData(), 0644) == 0);
        const QString monday = version(QStringLiteral("bk_Monday"));
        const QString tuesday = version(QStringLiteral("bk_Tuesday"));
        QCOMPARE(copy(monday, true).filesDone, 1);
        QCOMPARE(copy(tuesday, true, monday).filesUnchanged, 1);
        const QString mondayCopy = copyIn(monday, QStringLiteral("a.txt"));
        const QString tuesdayCopy = copyIn(tuesday, QStringLiteral("a.txt"));
        QCOMPARE(statOf(tuesdayCopy).st_ino, statOf(mondayCopy).st_ino);

        // Only the mode changes here. Size and time stay the same, so the bits alone must trigger
        // the copy.
        QVERIFY(::chmod(QFile::encodeName(src(QStringLiteral("a.txt"))).constData(), 0600) == 0);
        const EngineContext changed = copy(tuesday, true, monday);
        QCOMPARE(changed.filesDone, 1);
        QCOMPARE(statOf(tuesdayCopy).st_mode & 0777, 0600u);
        QCOMPARE(statOf(mondayCopy).st_mode & 0777, 0644u);
        QVERIFY(statOf(tuesdayCopy).st_ino != statOf(mondayCopy).st_ino);
        // Without versions too, and once only.
        QCOMPARE(copy(monday, true).filesDone, 1);
        QCOMPARE(statOf(mondayCopy).st_mode & 0777, 0600u);
        QCOMPARE(copy(monday, true).filesUnchanged, 1);
        QVERIFY(warnings().isEmpty());
    }

    // A source that changed kind is copied as it is now; the earlier version
    // keeps what it had, and the check foresees it.
    void aSourceThatChangedKindIsCopiedAsItIsNow()
    {
        QVERIFY(writeTestFile(src(QStringLiteral("a.txt")), "alpha"));
        QVERIFY(writeTestFile(src(QStringLiteral("deep/b.txt")), "beta"));
        const QString monday = version(QStringLiteral("bk_Monday"));
        const QString tuesday = version(QStringLiteral("bk_Tuesday"));
        QCOMPARE(copy(monday, true).filesDone, 2);
        QCOMPARE(copy(tuesday, true, monday).filesUnchanged, 2);

        QVERIFY(QFile::remove(src(QStringLiteral("a.txt"))));
        QVERIFY(writeTestFile(src(QStringLiteral("a.txt/c.txt")), "gamma"));
        QVERIFY(QDir(src(QStringLiteral("deep"))).removeRecursively());
        QVERIFY(writeTestFile(src(QStringLiteral("deep")), "a file now"));
        // The folder for files lying directly in src, taken from a.txt, which is no longer a file.
        const QString folder = MirrorFolder(src(QStringLiteral("a.txt")));
        CopyLookup lookup(tuesday, monday);
        // The source "deep" is now a file while Tuesday holds a folder of that name, so the answer
        // is Copy, and copySize reports 0 for it.
        QCOMPARE(lookup.need(src(QStringLiteral("deep")), false, folder, QStringLiteral("deep")),
                 CopyNeed::Copy);
        QCOMPARE(lookup.copySize(folder, QStringLiteral("deep")), 0);
        QCOMPARE(lookup.need(src(QStringLiteral("a.txt/c.txt")), false,
                             folder + QStringLiteral("a.txt/"), QStringLiteral("c.txt")),
                 CopyNeed::Copy);
        // replaced lists each destination path whose kind no longer matches the source, marked
        // with which way round the kinds differ.
        QCOMPARE(lookup.replaced(),
                 (QStringList{folder + QStringLiteral("a.txt (a file where a folder belongs)"),
                              folder + QStringLiteral("deep (a folder where a file belongs)")}));

        const EngineContext changed = copy(tuesday, true, monday);
        QCOMPARE(changed.filesDone, 2);
        QVERIFY(warnings().isEmpty());
        QCOMPARE(readTestFile(copyIn(tuesday, QStringLiteral("a.txt/c.txt"))), QByteArray("gamma"));
        QCOMPARE(readTestFile(copyIn(tuesday, QStringLiteral("deep"))), QByteArray("a file now"));
        QCOMPARE(readTestFile(copyIn(monday, QStringLiteral("a.txt"))), QByteArray("alpha"));
        QCOMPARE(readTestFile(copyIn(monday, QStringLiteral("deep/b.txt"))), QByteArray("beta"));
        // After the swap has been copied, a further run finds both entries unchanged.
        QCOMPARE(copy(tuesday, true, monday).filesUnchanged, 2);
    }

    void everyFileCopiesEvenWithAnEarlierVersion()
    {
        QVERIFY(writeTestFile(src(QStringLiteral("a.txt")), "alpha"));
        const QString monday = version(QStringLiteral("bk_Monday"));
        const QString tuesday = version(QStringLiteral("bk_Tuesday"));
        // With every-file mode, Tuesday's copy gets an inode of its own even though an earlier
        // version is given.
        copy(monday, false);
        const EngineContext ctx = copy(tuesday, false, monday);
        QCOMPARE(ctx.filesDone, 1);
        QVERIFY(statOf(copyIn(tuesday, QStringLiteral("a.txt"))).st_ino !=
                statOf(copyIn(monday, QStringLiteral("a.txt"))).st_ino);
    }

    void aFileEntryIsLeftAloneToo()
    {
        QVERIFY(writeTestFile(src(QStringLiteral("one.txt")), "one"));
        const QString destination = version(QStringLiteral("dst"));
        // The same entry is copied twice: the first pass copies it, the second finds it unchanged.
        for (const int expectedCopies : {1, 0}) {
            EngineContext ctx = context(true);
            QString destino = destination;
            QVERIFY(CopyOneFile(src(QStringLiteral("one.txt")), destino, ctx).ok());
            QCOMPARE(ctx.filesDone, expectedCopies);
            QCOMPARE(ctx.filesUnchanged, 1 - expectedCopies);
        }
    }

    void theCheckDecidesAsTheCopyDoes()
    {
        QVERIFY(writeTestFile(src(QStringLiteral("a.txt")), "alpha"));
        QVERIFY(writeTestFile(src(QStringLiteral("b.txt")), "beta"));
        const QString monday = version(QStringLiteral("bk_Monday"));
        const QString tuesday = version(QStringLiteral("bk_Tuesday"));
        copy(monday, true);
        QVERIFY(writeTestFile(src(QStringLiteral("b.txt")), "beta 2"));
        // The folder that holds the copies of the source's files, below a destination.
        const QString folder = MirrorFolder(src(QStringLiteral("a.txt")));
        // A fresh CopyLookup is built for each question, so no answer depends on an earlier one.
        const auto need = [&](const char* name, const QString& destination,
                              const QString& earlier) {
            return CopyLookup(destination, earlier)
                .need(src(QLatin1String(name)), false, folder, QLatin1String(name));
        };
        // Monday already holds an identical a.txt, while b.txt changed after Monday was written.
        QCOMPARE(need("a.txt", monday, QString()), CopyNeed::Unchanged);
        QCOMPARE(need("b.txt", monday, QString()), CopyNeed::Copy);
        // Tuesday has no a.txt, but Monday's matches the source, so the answer is Link. b.txt
        // matches nowhere, so it needs Copy.
        QCOMPARE(need("a.txt", tuesday, monday), CopyNeed::Link);
        QCOMPARE(need("b.txt", tuesday, monday), CopyNeed::Copy);
        // Without an earlier version there is nothing to link from, so a.txt missing in Tuesday
        // needs a Copy.
        QCOMPARE(need("a.txt", tuesday, QString()), CopyNeed::Copy);
    }
};

QTEST_GUILESS_MAIN(TestOnlyChanged)
#include "tst_onlychanged.moc"
