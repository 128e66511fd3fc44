/*
 * Checks that the check command predicts a run. Each case writes a job file, runs check, which
 * must leave the temporary tree unchanged, then runs the job. The run must end with the same
 * status and log exactly the warnings and errors check printed. Helpers build the job text, list
 * every entry with its size and time, and pick prefixed lines out of output. A further test,
 * skipped where mounting is not possible, mounts a kernel and a memory file system under the
 * source.
 */
#include "CliFolders.h"
#include "PrivateMounts.h"
#include "TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace {

// A copy job due at every moment, with the source entries given as job-file lines.
QByteArray jobText(const QString& dest, const QString& locais)
{
    // The job is always named J, which the tests pass to check, run and log; %2 is appended as is,
    // so locais must end with its own line feed.
    return QStringLiteral("[Geral]\nNome=J\nTipo=0\nDestino=%1\nDesligar=0\n[LOG]\nLOGLevel=2\n"
                          "[Agenda]\nManual=False\nHora=00:00:00\n[Dias]\nDom=True\nSeg=True\n"
                          "Ter=True\nQua=True\nQui=True\nSex=True\nSab=True\n[Locais]\n%2")
        .arg(dest, locais)
        .toUtf8();
}

// Every file and folder below `root` with its size and time: what "writes
// nothing" is checked against.
QStringList snapshot(const QString& root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Size and modification time both enter the line, so a rewritten file of the same size
        // still shows a difference.
        entries << QStringLiteral("%1 %2 %3")
                       .arg(info.filePath())
                       .arg(info.size())
                       .arg(info.lastModified().toMSecsSinceEpoch());
    }
    // Sorted so the comparison does not depend on the iterator's order.
    entries.sort();
    return entries;
}

// The lines of an output that begin with `head`, without it.
QStringList linesAfter(const QString& output, const QString& head)
{
    QStringList found;
    // Splitting keeps an empty last piece after a final line feed; it never starts with a
    // non-empty head, so it is dropped.
    for (const QString& line : output.split('\n')) {
        if (line.startsWith(head))
            found << line.mid(head.size());
    }
    return found;
}

} // namespace

class TestCliCheck : public QObject, private CliFolders
{
    Q_OBJECT

private:
    // The log lines of one level ("warning", "error") that the run wrote.
    QStringList logged(const QString& level) const
    {
        QStringList messages;
        // log J prints tab-separated fields; the second is the level and everything from the third
        // on is the message, tabs included.
        for (const QString& line : cli({"log", "J"}).out.split('\n', Qt::SkipEmptyParts)) {
            if (line.section('\t', 1, 1) == level)
                messages << line.section('\t', 2);
        }
        return messages;
    }

private slots:
    // Runs before every test function and every data row, so each case starts from the folders
    // makeFolders sets up.
    void init() { makeFolders(); }

    // What check says, then what the run does: the same status, and the run
    // logs exactly the warnings and errors check listed.
    void checkAgreesWithTheRun_data()
    {
        QTest::addColumn<QString>("destination"); // "@" stands for the test's folder
        QTest::addColumn<QString>("locais");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected"); // a line check prints
        // Status 0 with no warning or error lines, so both log comparisons expect empty lists.
        QTest::newRow("clean") << "@/dest"
                               << "Local0=@/src\nLocalTipo0=folder\n"
                               << 0 << "source 0 (folder) @/src: 2 file(s), 9 Bytes";
        // A missing folder next to a file that exists: status 1 and one warning ending in the
        // system's text for ENOENT.
        QTest::newRow("missing source")
            << "@/dest"
            << "Local0=@/gone\nLocalTipo0=folder\nLocal1=@/src/a.txt\nLocalTipo1=file\n"
            << 1
            << "warning: Ignoring an error while copying the file @/gone=" +
                   QString::fromLocal8Bit(std::strerror(ENOENT));
        // A destination on an absent removable medium gives status 2 and an error line.
        QTest::newRow("unmounted destination")
            << "/media/mirtavel-absent-medium/bk"
            << "Local0=@/src\nLocalTipo0=folder\n"
            << 2
            << "error: The destination cannot take the backup: "
               "/media/mirtavel-absent-medium/bk=the removable medium is not mounted";
    }
    void checkAgreesWithTheRun()
    {
        QFETCH(QString, destination);
        QFETCH(QString, locais);
        QFETCH(int, status);
        QFETCH(QString, expected);
        // Every @ in the row becomes the temporary folder's path before use.
        for (QString* text : {&destination, &locais, &expected})
            text->replace('@', m_temp->path());
        writeTestFile(home() + "/J.mvj", jobText(destination, locais));

        const QStringList before = snapshot(m_temp->path());
        const CliRun check = cli({"check", "J"});
        // Every entry below the temporary folder, with its size and time, must match the list
        // taken before check.
        QCOMPARE(snapshot(m_temp->path()), before);
        QVERIFY2(check.exitCode == status, qPrintable(check.out + check.err));
        QVERIFY2(check.out.split('\n').contains(expected), qPrintable(check.out));
        // The first line check prints names the destination.
        QVERIFY(check.out.startsWith("destination: " + destination + '\n'));

        const CliRun run = cli({"run", "J"});
        QCOMPARE(run.exitCode, status);
        // Compared as ordered lists: the run must log exactly the warnings and errors check
        // printed, no more and no fewer.
        QCOMPARE(logged("warning"), linesAfter(check.out, "warning: "));
        QCOMPARE(logged("error"), linesAfter(check.out, "error: "));
    }

    // Below a source, the kernel's file systems are left out, silently in the
    // run and named by check; a file system of the user's is walked.
    void kernelMountsAreLeftOut()
    {
        // testing::privateMounts decides whether mounting is possible here; without it the test is
        // skipped.
        if (!testing::privateMounts())
            QSKIP("mounting needs root");
        const QByteArray proc = QFile::encodeName(src() + "/proc");
        const QByteArray ram = QFile::encodeName(src() + "/ram");
        QVERIFY(QDir().mkpath(src() + "/proc") && QDir().mkpath(src() + "/ram"));
        // proc is a kernel file system to be left out; the 64k tmpfs holds a user file that must
        // be saved.
        QCOMPARE(::mount("proc", proc.constData(), "proc", 0, nullptr), 0);
        QCOMPARE(::mount("tmpfs", ram.constData(), "tmpfs", 0, "size=64k"), 0);
        // Detaching both mounts on scope exit also cleans up when a check fails and returns early.
        const auto unmount = qScopeGuard([&] {
            ::umount2(proc.constData(), MNT_DETACH);
            ::umount2(ram.constData(), MNT_DETACH);
        });
        QVERIFY(writeTestFile(src() + "/ram/r.txt", "in memory"));
        writeTestFile(home() + "/J.mvj",
                      jobText(dest(), "Local0=" + src() + "\nLocalTipo0=folder\n"));

        const CliRun check = cli({"check", "J"});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
        const QStringList lines = check.out.split('\n');
        // 3 files and 18 Bytes: the 2 files and 9 Bytes of the clean case plus the 9 bytes of
        // r.txt in tmpfs; nothing under proc counts.
        QVERIFY2(lines.contains("source 0 (folder) " + src() + ": 3 file(s), 18 Bytes"),
                 qPrintable(check.out));
        QVERIFY2(lines.contains("  left out, holding no files to save: " + src() + "/proc (proc)"),
                 qPrintable(check.out));

        const CliRun run = cli({"run", "J"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        // Unlike check, the run leaves proc out without logging a warning.
        QVERIFY(logged("warning").isEmpty());
        QStringList saved;
        QDirIterator it(dest(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            saved << QDir(dest() + "/Root" + src()).relativeFilePath(it.next());
        saved.sort();
        QCOMPARE(saved, (QStringList{"a.txt", "deep/b.txt", "ram/r.txt"}));
    }

    void noSuchJob()
    {
        // An unknown job exits 3; a missing job name is a usage error, 64.
        QCOMPARE(cli({"check", "Nobody"}).exitCode, 3);
        QCOMPARE(cli({"check"}).exitCode, 64);
    }
};

QTEST_GUILESS_MAIN(TestCliCheck)
#include "tst_cli_check.moc"
