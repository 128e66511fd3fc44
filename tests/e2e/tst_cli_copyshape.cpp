/*
 * End-to-end checks that a copy job's destination ends up with the shape of its sources, whatever
 * was planted in it. `init` writes job J, which copies `src()` into `bk()`, and each test then
 * drives the command-line program through `cli`. A first run builds the mirror below `bk()/Root`.
 * Each row then disturbs the copy or the source, and `checkThenRun` runs "check" and "run" with
 * one expected status. It also proves through `snapshot` that nothing outside the destination,
 * home and config changed, and that the run logged exactly the warnings and errors check printed.
 * The remaining tests cover destinations that are no place for files and a FAT medium that rounds
 * file times.
 */
#include "CliFolders.h"
#include "ExternalTool.h"
#include "PrivateMounts.h"
#include "TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

// A copy job of only what changed, due at every moment.
QByteArray copyJob(const QString& dest, const QString& src)
{
    // `%1` is the destination and `%2` the single source folder. The two-argument `arg` fills both
    // in one pass, so a '%' inside a path is not substituted again. Every day flag is True, with
    // Manual=False and Hora at midnight.
    return QStringLiteral("[Geral]\nNome=J\nTipo=0\nDestino=%1\nDesligar=0\nSoAlterados=True\n"
                          "[LOG]\nLOGLevel=2\n[Agenda]\nManual=False\nHora=00:00:00\n[Dias]\n"
                          "Dom=True\nSeg=True\nTer=True\nQua=True\nQui=True\nSex=True\nSab=True\n"
                          "[Locais]\nLocal0=%2\nLocalTipo0=folder\n")
        .arg(dest, src)
        .toUtf8();
}

// Every entry below `root` with its kind, size, bits and time, links not
// followed; those below the folders `skipped` are left out.
QStringList snapshot(const QString& root, const QStringList& skipped)
{
    QStringList entries;
    // Hidden and System are included so that dot files, dangling links and special files are
    // listed. Without FollowSymlinks the iterator does not descend through links to folders.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // This is a plain string-prefix test. It drops the skipped folder itself, and also any
        // sibling whose path merely begins with the same text.
        if (std::any_of(skipped.begin(), skipped.end(),
                        [&](const QString& folder) { return path.startsWith(folder); }))
            continue;
        struct stat info
        {
        };
        ::lstat(QFile::encodeName(path).constData(), &info);
        // One line per entry: path, octal `st_mode` (kind and bits), size, and modification time
        // down to nanoseconds. Any change of kind, bits, size or time therefore makes the lists
        // differ.
        entries << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(path)
                       .arg(info.st_mode, 0, 8)
                       .arg(info.st_size)
                       .arg(info.st_mtim.tv_sec)
                       .arg(info.st_mtim.tv_nsec);
    }
    // Sorting makes two snapshots comparable whatever order the iterator visited entries in.
    entries.sort();
    return entries;
}

// The files below `root` with their bytes, and its folders; links as their text.
QStringList contentsOf(const QString& root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Names are relative to `root`, so a mirror and its source compare equal although they sit
        // at different paths.
        const QString name = QDir(root).relativeFilePath(info.filePath());
        // The link test must come first, because `QFileInfo::isDir` follows links and would list a
        // link to a folder as a folder.
        if (info.isSymLink())
            entries << name + " -> " + info.symLinkTarget();
        else if (info.isDir())
            entries << name + '/';
        else
            entries << name + ": " + QString::fromUtf8(readTestFile(info.filePath()));
    }
    entries.sort();
    return entries;
}

// Returns, in order, the rest of each line that starts with `head`; other lines are dropped. For
// example "warning: x" with head "warning: " gives "x".
QStringList linesAfter(const QString& output, const QString& head)
{
    QStringList found;
    for (const QString& line : output.split('\n')) {
        if (line.startsWith(head))
            found << line.mid(head.size());
    }
    return found;
}

unsigned modeOf(const QString& path)
{
    struct stat info
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &info);
    // Masking with 07777 drops the file-type bits and keeps permissions plus setuid, setgid and
    // sticky. This lets a copy's bits be compared with its source's alone.
    return info.st_mode & 07777;
}

} // namespace

// Copies take the shape of their sources whatever the destination holds: a
// link planted in it is replaced, never followed, a file or folder of another
// kind gives way, and `check` says beforehand what the run then does.
class TestCliCopyShape : public QObject, private CliFolders
{
    Q_OBJECT

private:
    // For a source at /t/src, `mirror()` is `bk()`/Root/t/src, because `src()` is absolute and
    // keeps its leading '/'.
    QString bk() const { return dest() + "/bk"; }
    // The copy of the source folder below the destination.
    QString mirror() const { return bk() + "/Root" + src(); }
    // Planted links point here. It lies inside the snapshotted area, so a run that wrote through a
    // followed link would change it and fail the comparison.
    QString elsewhere() const { return m_temp->filePath("elsewhere"); }

    // The job's log, read once: its lines of each level ("warning", "error").
    struct Log
    {
        QStringList lines;

        // Log lines are tab-separated: field 1 is the level and fields 2 onward are the message,
        // with any later tabs kept.
        QStringList of(const QString& level) const
        {
            QStringList messages;
            for (const QString& line : lines) {
                if (line.section('\t', 1, 1) == level)
                    messages << line.section('\t', 2);
            }
            return messages;
        }
        QString lastSummary() const
        {
            // Returns the text after "Run summary: " of the last information line, or an empty
            // string when no run has logged one.
            const QStringList summaries = of("information").filter("Run summary: ");
            return summaries.isEmpty() ? QString() : summaries.last().section("Run summary: ", 1);
        }
    };
    // Each call runs the program's "log J" command afresh and drops empty lines.
    Log log() const { return {cli({"log", "J"}).out.split('\n', Qt::SkipEmptyParts)}; }

    // Checks, then runs: both leave everything outside the destination as it
    // was, end with the same status, and the run logs what check said.
    void checkThenRun(int status, CliRun& check)
    {
        // `bk()`, home (job file and log) and config may change legitimately. Everything else
        // under the test folder, including the source and `elsewhere()`, must stay as it was.
        const QStringList skipped{bk(), home(), m_temp->filePath("config")};
        const QStringList before = snapshot(m_temp->path(), skipped);
        // The snapshot is taken before check, so any write by check itself is caught as well as
        // the run's.
        check = cli({"check", "J"});
        QVERIFY2(check.exitCode == status, qPrintable(check.out + check.err));
        const CliRun run = cli({"run", "J"});
        QCOMPARE(run.exitCode, status);
        QCOMPARE(snapshot(m_temp->path(), skipped), before);
        m_log = log();
        // The run's logged warnings and errors must equal, in order and with none extra, the lines
        // check printed after "warning: " and "error: ".
        QCOMPARE(m_log.of("warning"), linesAfter(check.out, "warning: "));
        QCOMPARE(m_log.of("error"), linesAfter(check.out, "error: "));
    }

    // Filled by `checkThenRun` and read by the test that called it.
    Log m_log; // as the last run left it

private slots:
    void init()
    {
        makeFolders();
        QVERIFY(writeTestFile(elsewhere() + "/x.txt", "not ours"));
        // Explicit bits (0755, 0750, 0644) give the later `modeOf` comparisons known values to
        // copy.
        QVERIFY(::chmod(QFile::encodeName(elsewhere()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(src() + "/deep").constData(), 0750) == 0);
        QVERIFY(::chmod(QFile::encodeName(src() + "/a.txt").constData(), 0644) == 0);
        QVERIFY(writeTestFile(home() + "/J.mvj", copyJob(bk(), src())));
    }

    void theCopyTakesTheSourcesShape_data()
    {
        // `change` is split on spaces: the first word is the kind of change (link, file, folder or
        // source), the second the entry's name, and for source rows the third is the new kind or
        // the new bits.
        QTest::addColumn<QString>("change"); // what is done between a first run and the next
        QTest::addColumn<QString>("entry");  // check's line of the entry, after the path
        QTest::addColumn<QString>("replaced");
        QTest::addColumn<QString>("summary");
        // For example `one.arg(4)` gives "1 file(s), 4 Bytes; 1 unchanged". These rows take a.txt
        // as 5 bytes and deep's one file as 4.
        const QString one = "1 file(s), %1 Bytes; 1 unchanged";
        QTest::newRow("link at a folder")
            << "link deep" << one.arg(4) << "Root@/deep (a link where a folder belongs)"
            << "saved 1 file (4 Bytes); 1 unchanged";
        // A link in place of Root throws away the whole mirror, so both files are copied again, 5
        // + 4 = 9 bytes, with nothing unchanged.
        QTest::newRow("link at Root") << "link Root"
                                      << "2 file(s), 9 Bytes"
                                      << "Root (a link where a folder belongs)"
                                      << "saved 2 files (9 Bytes)";
        // A link planted at the file is replaced all the same, yet check prints no "replaced in
        // the copy" line for it, hence the empty column.
        QTest::newRow("link at the file") << "link a.txt" << one.arg(5) << ""
                                          << "saved 1 file (5 Bytes); 1 unchanged";
        QTest::newRow("file where a folder belongs")
            << "file deep" << one.arg(4) << "Root@/deep (a file where a folder belongs)"
            << "saved 1 file (4 Bytes); 1 unchanged";
        QTest::newRow("folder where a file belongs")
            << "folder a.txt" << one.arg(5) << "Root@/a.txt (a folder where a file belongs)"
            << "saved 1 file (5 Bytes); 1 unchanged";
        // a.txt becomes a folder holding c.txt ("gamma", 5 bytes). The old copy is then a file
        // where a folder now belongs.
        QTest::newRow("source file became a folder")
            << "source a.txt folder" << one.arg(5) << "Root@/a.txt (a file where a folder belongs)"
            << "saved 1 file (5 Bytes); 1 unchanged";
        // deep becomes a file holding "now a file", 10 bytes.
        QTest::newRow("source folder became a file")
            << "source deep file" << one.arg(10) << "Root@/deep (a folder where a file belongs)"
            << "saved 1 file (10 Bytes); 1 unchanged";
        // Only the bits change to 0600, yet the file still counts as one saved file of 5 bytes.
        QTest::newRow("bits alone changed") << "source a.txt 0600" << one.arg(5) << ""
                                            << "saved 1 file (5 Bytes); 1 unchanged";
    }
    void theCopyTakesTheSourcesShape()
    {
        QFETCH(QString, change);
        QFETCH(QString, entry);
        QFETCH(QString, replaced);
        QFETCH(QString, summary);
        QCOMPARE(cli({"run", "J"}).exitCode, 0);

        const QStringList what = change.split(' ');
        // "link Root" targets `bk()`/Root itself; every other row targets the named entry inside
        // the mirror.
        const QString copy = what.first() == "link" && what.at(1) == "Root"
                                 ? bk() + "/Root"
                                 : mirror() + '/' + what.at(1);
        const QString source = src() + '/' + what.at(1);
        if (what.first() == "link") {
            // The entry is removed as a file or, failing that, as a folder tree; one of the two
            // must succeed.
            QVERIFY(QFile::remove(copy) || QDir(copy).removeRecursively());
            // a.txt's link leads to the file `elsewhere()`/x.txt and a folder's link to
            // `elsewhere()` itself. A run that followed either would show up in the snapshot.
            QVERIFY(
                QFile::link(what.at(1) == "a.txt" ? elsewhere() + "/x.txt" : elsewhere(), copy));
        } else if (what.first() == "file") {
            QVERIFY(QDir(copy).removeRecursively());
            QVERIFY(writeTestFile(copy, "planted"));
        } else if (what.first() == "folder") {
            QVERIFY(QFile::remove(copy));
            QVERIFY(writeTestFile(copy + "/inside", "planted"));
        } else if (what.at(2) == "folder") {
            QVERIFY(QFile::remove(source));
            QVERIFY(writeTestFile(source + "/c.txt", "gamma"));
        } else if (what.at(2) == "file") {
            QVERIFY(QDir(source).removeRecursively());
            QVERIFY(writeTestFile(source, "now a file"));
        } else {
            QVERIFY(::chmod(QFile::encodeName(source).constData(), 0600) == 0);
        }

        CliRun check;
        checkThenRun(0, check);
        // A failed QVERIFY inside `checkThenRun` returns only from that helper, so the test must
        // stop here itself.
        if (QTest::currentTestFailed())
            return;
        const QStringList lines = check.out.split('\n');
        // Check's line for the first source must read "source 0 (folder) <src>: " followed by the
        // row's `entry`.
        QVERIFY2(lines.contains("source 0 (folder) " + src() + ": " + entry),
                 qPrintable(check.out));
        // '@' stands for the source path, so "Root@/deep" becomes "Root" + `src()` + "/deep".
        replaced.replace('@', src());
        QCOMPARE(linesAfter(check.out, "  replaced in the copy: "),
                 replaced.isEmpty() ? QStringList() : QStringList{replaced});
        // Only the part before "; took" is compared, since the run's duration varies.
        QCOMPARE(m_log.lastSummary().section("; took", 0, 0), "done; " + summary);
        // The copy is the source, bits too, and a check now finds nothing to do.
        QCOMPARE(contentsOf(mirror()), contentsOf(src()));
        QCOMPARE(modeOf(mirror() + "/deep"), modeOf(src() + "/deep"));
        QCOMPARE(modeOf(mirror() + "/a.txt"), modeOf(src() + "/a.txt"));
        // After the run, a check finds both of the source's current files unchanged and nothing to
        // copy.
        const CliRun again = cli({"check", "J"});
        QVERIFY2(again.out.split('\n').contains("source 0 (folder) " + src() +
                                                ": 0 file(s), 0 Bytes; 2 unchanged"),
                 qPrintable(again.out));
    }

    // A destination that cannot hold files fails the run as the destination,
    // as check says, and its alert and error name it and why.
    void aDestinationThatIsNoPlaceForFilesFailsTheRun_data()
    {
        QTest::addColumn<QString>("destination"); // "@" stands for the test's folder
        QTest::addColumn<QString>("cause");
        // `bk()` is made a dangling link (see below), so this path exists only as a link to a
        // missing "nowhere".
        QTest::newRow("link that leads nowhere") << "@/dest/bk"
                                                 << QString::fromLocal8Bit(std::strerror(ENOENT)) +
                                                        " (@/dest/bk is a link to @/nowhere)";
        // The proc file system stands for a destination where no files can be made.
        QTest::newRow("the kernel's own folder") << "/proc/self/"
                                                 << "not a place for files (proc)";
    }
    void aDestinationThatIsNoPlaceForFilesFailsTheRun()
    {
        QFETCH(QString, destination);
        QFETCH(QString, cause);
        destination.replace('@', m_temp->path());
        cause.replace('@', m_temp->path());
        // The link is made in every row. In the proc row it simply stays inside the skipped
        // `bk()`.
        QVERIFY(QFile::link(m_temp->filePath("nowhere"), bk()));
        // This replaces the job file written by `init`, pointing it at the row's destination.
        QVERIFY(writeTestFile(home() + "/J.mvj", copyJob(destination, src())));
        CliRun check;
        checkThenRun(2, check);
        if (QTest::currentTestFailed())
            return;
        // `cleanPath` drops the trailing '/' of "/proc/self/", and "/=" then joins the path to the
        // cause.
        const QString failure =
            "The destination failed during the backup: " + QDir::cleanPath(destination) +
            "/=" + cause;
        QCOMPARE(m_log.of("error"), QStringList{failure});
        // The run must not follow the dangling link and create its target.
        QVERIFY(!QFileInfo::exists(m_temp->filePath("nowhere")));
        QVERIFY(m_log.lastSummary().startsWith("failed"));
    }

    // A FAT medium mounted through FUSE keeps times to 2 seconds: its copies of
    // files with an odd second are left alone all the same.
    void aFatMediumThroughFuseKeepsItsCopies()
    {
        // Needs both tools plus a true `testing::privateMounts()`, or the test skips.
        if (!haveTool("fusefat") || !haveTool("mkfs.fat") || !testing::privateMounts())
            QSKIP("needs fusefat, mkfs.fat and root");
        const QString image = m_temp->filePath("fat.img");
        QVERIFY(QFile(image).open(QIODevice::WriteOnly));
        // 8 << 20 gives an image of 8 MiB, which `mkfs.fat` then formats.
        QVERIFY(QFile(image).resize(8 << 20));
        QCOMPARE(runTool("mkfs.fat", {image}).exitCode, 0);
        QVERIFY(QDir().mkpath(bk()));
        // The FAT image is mounted over `bk()`. Where FUSE cannot mount, the test skips rather
        // than fails.
        if (runTool("fusefat", {"-o", "rw+", image, bk()}).exitCode != 0)
            QSKIP("FUSE cannot be mounted here");
        // The guard detaches the mount lazily on every way out, including failed checks.
        const auto unmount =
            qScopeGuard([this] { ::umount2(QFile::encodeName(bk()).constData(), MNT_DETACH); });
        // 40 files, f0 to f39, whose times are n seconds past a fixed base plus a quarter second.
        // The FAT medium cannot store those times as they are.
        for (int n = 0; n < 40; ++n) {
            const QString path = src() + QStringLiteral("/odd/f%1").arg(n);
            QVERIFY(writeTestFile(path, QByteArray::number(n)));
            const timespec times[2] = {{1'700'000'000 + n, 250'000'000},
                                       {1'700'000'000 + n, 250'000'000}};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        }
        QCOMPARE(cli({"run", "J"}).exitCode, 0);
        // 42 files: the 40 made here plus the source's two others.
        QVERIFY2(log().lastSummary().startsWith("done; saved 42 files"),
                 qPrintable(log().lastSummary()));

        // Despite the rounded times, a check and a second run must find all 42 copies unchanged.
        const CliRun check = cli({"check", "J"});
        QVERIFY2(check.out.split('\n').contains("source 0 (folder) " + src() +
                                                ": 0 file(s), 0 Bytes; 42 unchanged"),
                 qPrintable(check.out));
        QCOMPARE(cli({"run", "J"}).exitCode, 0);
        QVERIFY2(log().lastSummary().startsWith("done; saved 0 files (0 Bytes); 42 unchanged"),
                 qPrintable(log().lastSummary()));
    }
};

QTEST_GUILESS_MAIN(TestCliCopyShape)
#include "tst_cli_copyshape.moc"
