#include "RecordingFeedback.h"
#include "TestFiles.h"
#include "core/engines/copy/ChangedFile.h"
#include "core/engines/copy/CopyEngine.h"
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

constexpr qint64 kSecond = 1'000'000'000;
// A modification time with nanoseconds of its own.
constexpr qint64 kSourceTime = 1'700'000'000 * kSecond + 123'456'789;

timespec timeOf(qint64 nanoseconds)
{
    return {static_cast<time_t>(nanoseconds / kSecond), static_cast<long>(nanoseconds % kSecond)};
}

struct stat fileStat(qint64 size, qint64 modified)
{
    struct stat info
    {
    };
    info.st_mode = S_IFREG | 0644;
    info.st_size = size;
    info.st_mtim = timeOf(modified);
    return info;
}

bool setModified(const QString& path, qint64 nanoseconds)
{
    const timespec times[2] = {timeOf(nanoseconds), timeOf(nanoseconds)};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) ==
           0;
}

struct stat statOf(const QString& path)
{
    struct stat info
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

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
    std::unique_ptr<QTemporaryDir> m_dir;
    FixedClock m_clock{QDateTime(QDate(2026, 3, 9), QTime(8, 0))};
    std::unique_ptr<LogMe> m_log;
    RecordingFeedback m_feedback;

    QString src() const { return m_dir->filePath(QStringLiteral("src")); }
    QString src(const QString& name) const { return src() + QLatin1Char('/') + name; }
    QString version(const QString& name) const { return m_dir->filePath(name); }
    // Where the copy of a source file lands below a destination.
    QString copyIn(const QString& destination, const QString& name) const
    {
        return destination + QStringLiteral("/Root") + src(name);
    }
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
        QString destino = destination;
        const EntryOutcome outcome = CopyFolder(src(), destino, ctx);
        if (!outcome.ok())
            qWarning("copy failed: %s", qPrintable(outcome.failure));
        return ctx;
    }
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
        m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/mvchanged-XXXXXX"));
        QVERIFY(QDir().mkpath(src()));
        m_log = std::make_unique<LogMe>(m_dir->filePath(QStringLiteral("home")), m_clock);
        QVERIFY(QDir().mkpath(m_log->programFolder()));
        m_log->LOGLevelAtual = 2;
        m_feedback = RecordingFeedback();
    }

    void sameStampAsTheDestinationKeepsTimes_data()
    {
        QTest::addColumn<qint64>("copySize");
        QTest::addColumn<qint64>("copyTime");
        QTest::addColumn<bool>("twoSeconds");
        QTest::addColumn<bool>("same");
        const qint64 size = 5;
        const qint64 t = kSourceTime;
        QTest::newRow("unchanged") << size << t << false << true;
        QTest::newRow("size differs") << size + 1 << t << false << false;
        QTest::newRow("a nanosecond older") << size << t - 1 << false << false;
        QTest::newRow("copy newer") << size << t + kSecond << false << false;
        QTest::newRow("destination keeps whole seconds")
            << size << t - t % kSecond << false << true;
        QTest::newRow("destination keeps microseconds") << size << t - t % 1000 << false << true;
        QTest::newRow("a second older on a fine destination")
            << size << t - kSecond << false << false;
        QTest::newRow("FAT rounds down 1.9 s") << size << t - 19 * kSecond / 10 << true << true;
        QTest::newRow("FAT copy newer by 1 s") << size << t + kSecond << true << true;
        QTest::newRow("FAT 2 s apart") << size << t - 2 * kSecond << true << false;
        QTest::newRow("FAT size differs") << size - 1 << t << true << false;
    }
    void sameStampAsTheDestinationKeepsTimes()
    {
        QFETCH(qint64, copySize);
        QFETCH(qint64, copyTime);
        QFETCH(bool, twoSeconds);
        QFETCH(bool, same);
        const TimeGrain grain = twoSeconds ? TimeGrain::TwoSeconds : TimeGrain::Fine;
        QCOMPARE(sameStamp(fileStat(5, kSourceTime), fileStat(copySize, copyTime), grain), same);
        // A link never stands for a file of the same size and time.
        struct stat link = fileStat(copySize, copyTime);
        link.st_mode = S_IFLNK | 0777;
        QVERIFY(!sameStamp(fileStat(5, kSourceTime), link, grain));
    }

    void whatTheCopyDoes_data()
    {
        QTest::addColumn<bool>("onlyChanged");
        QTest::addColumn<QByteArray>("target"); // empty: no copy there yet
        QTest::addColumn<qint64>("targetTime");
        QTest::addColumn<bool>("copied");
        // The source holds "abcd"; a target that is left alone keeps its own
        // bytes, which only a copy would replace.
        const qint64 t = kSourceTime;
        QTest::newRow("unchanged") << true << QByteArray("WXYZ") << t << false;
        QTest::newRow("size differs") << true << QByteArray("abc") << t << true;
        QTest::newRow("time differs by a microsecond")
            << true << QByteArray("WXYZ") << t + 1000 << true;
        QTest::newRow("target missing") << true << QByteArray() << t << true;
        QTest::newRow("target newer") << true << QByteArray("WXYZ") << t + 3600 * kSecond << true;
        QTest::newRow("every file: unchanged is copied too")
            << false << QByteArray("WXYZ") << t << true;
    }
    void whatTheCopyDoes()
    {
        QFETCH(bool, onlyChanged);
        QFETCH(QByteArray, target);
        QFETCH(qint64, targetTime);
        QFETCH(bool, copied);
        QVERIFY(writeTestFile(src(QStringLiteral("data.txt")), "abcd"));
        QVERIFY(setModified(src(QStringLiteral("data.txt")), kSourceTime));
        const QString destination = version(QStringLiteral("dst"));
        const QString copyPath = copyIn(destination, QStringLiteral("data.txt"));
        if (!target.isEmpty()) {
            QVERIFY(writeTestFile(copyPath, target));
            QVERIFY(::chmod(QFile::encodeName(copyPath).constData(), 0600) == 0);
            QVERIFY(setModified(copyPath, targetTime));
        }
        const EngineContext ctx = copy(destination, onlyChanged);
        QCOMPARE(ctx.filesDone, copied ? 1 : 0);
        QCOMPARE(ctx.filesUnchanged, copied ? 0 : 1);
        QCOMPARE(ctx.filesLeftOut, 0);
        QCOMPARE(readTestFile(copyPath), copied ? QByteArray("abcd") : target);
        // A copy gets the source's time and bits; a copy left alone keeps its own.
        QCOMPARE(modifiedOf(copyPath), copied ? kSourceTime : targetTime);
        QCOMPARE(statOf(copyPath).st_mode & 0777,
                 copied ? statOf(src(QStringLiteral("data.txt"))).st_mode & 0777 : 0600);
        QVERIFY(warnings().isEmpty());
        QCOMPARE(m_feedback.lastFiles, 1);
    }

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
        QCOMPARE(second.bytesDone, 0);

        QVERIFY(writeTestFile(src(QStringLiteral("deep/b.txt")), "beta, longer"));
        const EngineContext third = copy(destination, true);
        QCOMPARE(third.filesDone, 1);
        QCOMPARE(third.filesUnchanged, 2);
        QCOMPARE(readTestFile(copyIn(destination, QStringLiteral("deep/b.txt"))),
                 QByteArray("beta, longer"));
        QVERIFY(warnings().isEmpty());
    }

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
            QCOMPARE(statOf(copyIn(tuesday, name)).st_ino, statOf(copyIn(monday, name)).st_ino);
            QCOMPARE(statOf(copyIn(monday, name)).st_nlink, nlink_t{2});
        }

        // A file that changed is a new file in the version being written: the
        // earlier version keeps its copy.
        QVERIFY(writeTestFile(src(QStringLiteral("deep/b.txt")), "BETA!"));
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
        QCOMPARE(deep.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("b.txt")});
        QVERIFY(warnings().isEmpty());
    }

    void everyFileCopiesEvenWithAnEarlierVersion()
    {
        QVERIFY(writeTestFile(src(QStringLiteral("a.txt")), "alpha"));
        const QString monday = version(QStringLiteral("bk_Monday"));
        const QString tuesday = version(QStringLiteral("bk_Tuesday"));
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
        copy(monday, true);
        QVERIFY(writeTestFile(src(QStringLiteral("b.txt")), "beta 2"));
        // The folders that hold the copies of the source's files.
        const QString mondayFolder = monday + QStringLiteral("/Root") + src() + QLatin1Char('/');
        const QString tuesdayFolder = version(QStringLiteral("bk_Tuesday")) +
                                      QStringLiteral("/Root") + src() + QLatin1Char('/');
        const auto need = [&](const char* name, const QString& folder, const QString& earlier) {
            return copyNeedOf(src(QLatin1String(name)), false, folder, QLatin1String(name),
                              earlier);
        };
        QCOMPARE(need("a.txt", mondayFolder, QString()), CopyNeed::Unchanged);
        QCOMPARE(need("b.txt", mondayFolder, QString()), CopyNeed::Copy);
        QCOMPARE(need("a.txt", tuesdayFolder, mondayFolder), CopyNeed::Link);
        QCOMPARE(need("b.txt", tuesdayFolder, mondayFolder), CopyNeed::Copy);
        QCOMPARE(need("a.txt", tuesdayFolder, QString()), CopyNeed::Copy);
    }
};

QTEST_GUILESS_MAIN(TestOnlyChanged)
#include "tst_onlychanged.moc"
