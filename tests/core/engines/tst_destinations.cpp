/*
 * Tests for reading mountinfo text, for finding the file system a backup destination lies on, and
 * for CheckDestino's verdict, its rewrite of the destination and the log line it writes.
 * initTestCase builds a small folder tree, including a name with a space and a link, inside a
 * temporary folder. It then writes a mountinfo-style table whose mount points sit in that tree.
 * Each test hands that table, or another fixed one, to the code as a FixedMountTable, so results
 * do not depend on the host; systemTableHoldsTheRoot is the only test that reads the real table.
 * In the data rows, '@' stands for the resolved temporary root and is replaced before use.
 */
#include "engines/Destinations.h"
#include "log/LogReader.h"
#include "text/Texts.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace mirtavel;

namespace {

// Builds one mountinfo line with parent 1, device 8:id, root "/" and source /dev/sd<id>. Spaces in
// the mount point are written as \040, the escape the kernel uses. For example, mountLine(4, "/x
// y", "iso9660") gives "4 1 8:4 / /x\040y rw,relatime shared:1 - iso9660 /dev/sd4 rw".
QByteArray mountLine(int id, const QString& path, const char* type)
{
    return QByteArray::number(id) + " 1 8:" + QByteArray::number(id) + " / " +
           QFile::encodeName(path).replace(" ", "\\040") + " rw,relatime shared:1 - " + type +
           " /dev/sd" + QByteArray::number(id) + " rw\n";
}

} // namespace

class TestDestinations : public QObject
{
    Q_OBJECT

private:
    // The temporary folder is created when the test object is built and removed with it, so every
    // test shares the same tree.
    QTemporaryDir m_dir;
    QString m_root; // the temporary folder with its links resolved
    // The six mount lines built in initTestCase, followed by one line that is not mountinfo at
    // all.
    QByteArray m_table;

    QString at(const QString& relative) const { return m_root + QLatin1Char('/') + relative; }

private slots:
    void initTestCase()
    {
        // canonicalFilePath needs the folder to exist, and m_dir has already created it. The
        // resolved form matches the paths the code compares against the table.
        m_root = QFileInfo(m_dir.path()).canonicalFilePath();
        // "usb stick" has a space, so the \040 escape in the table must be decoded to match it.
        for (const char* folder : {"usb stick", "cd", "usb stick/deep"})
            QVERIFY(QDir().mkpath(at(QLatin1String(folder))));
        // "to-usb" is a link to the stick folder and is used by the "through a link" row.
        QVERIFY(QFile::link(at(QStringLiteral("usb stick")), at(QStringLiteral("to-usb"))));
        // parsesEscapedPaths expects six mounts from these seven lines, so the "garbage line" must
        // be dropped.
        m_table = mountLine(1, QStringLiteral("/"), "ext4") +
                  mountLine(2, at(QStringLiteral("usb stick")), "ext4") +
                  // mounted again on the same folder: the later mount is the one seen
                  mountLine(3, at(QStringLiteral("usb stick")), "vfat") +
                  mountLine(4, at(QStringLiteral("cd")), "iso9660") +
                  mountLine(5, QStringLiteral("/media/u/STICK"), "exfat") +
                  mountLine(6, QStringLiteral("/mnt/disk"), "ntfs3") + "garbage line\n";
    }
    // Runs after every test function and undoes the Portuguese that checkDestino sets, so later
    // tests see the default language.
    void cleanup() { setDefaultLang(kLanguageNotChosen); }

    void parsesEscapedPaths()
    {
        // Entry 1 is the second line: the first mount of "usb stick", with its \040 turned back
        // into a space.
        const auto mounts = parseMountInfo(m_table);
        QCOMPARE(mounts.size(), std::size_t{6});
        QCOMPARE(mounts[1].path, at(QStringLiteral("usb stick")));
        QCOMPARE(mounts[1].fileSystem, QStringLiteral("ext4"));
    }

    // A folder that does not exist yet is still judged by the nearest mount above it, which is
    // "/". A path under /media, /run/media or /mnt whose own mount is absent gets no file system
    // at all, not the root's. iso9660 is expected to be reported as "CDFS".
    void driveFileSystem_data()
    {
        QTest::addColumn<QString>("destino");
        QTest::addColumn<QString>("fileSystem"); // empty: cannot be examined
        QTest::newRow("missing folder on root")
            << QStringLiteral("@/not/yet") << QStringLiteral("ext4");
        QTest::newRow("mounted stick")
            << QStringLiteral("@/usb stick/bk") << QStringLiteral("vfat");
        QTest::newRow("deeper folder")
            << QStringLiteral("@/usb stick/deep/") << QStringLiteral("vfat");
        QTest::newRow("through a link") << QStringLiteral("@/to-usb/bk") << QStringLiteral("vfat");
        QTest::newRow("closed disc") << QStringLiteral("@/cd") << QStringLiteral("CDFS");
        QTest::newRow("removable mounted")
            << QStringLiteral("/media/u/STICK/bk") << QStringLiteral("exfat");
        // This differs from "missing folder on root": here no mount covers the folder, and the
        // answer is empty rather than the root's ext4.
        QTest::newRow("removable absent") << QStringLiteral("/media/u/OTHER/bk") << QString();
        QTest::newRow("run media absent") << QStringLiteral("/run/media/u/OTHER") << QString();
        QTest::newRow("mnt mounted") << QStringLiteral("/mnt/disk/bk") << QStringLiteral("ntfs3");
        QTest::newRow("mnt absent") << QStringLiteral("/mnt/usb") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("drive letter") << QStringLiteral("E:\\bk") << QString();
        QTest::newRow("relative") << QStringLiteral("bk/here") << QString();
    }
    void driveFileSystem()
    {
        QFETCH(QString, destino);
        QFETCH(QString, fileSystem);
        destino.replace(QLatin1Char('@'), m_root);
        const DriveExamination drive = DriveFileSystem(destino, FixedMountTable(m_table));
        QCOMPARE(drive.fileSystem, fileSystem);
        // In every row ok() holds exactly when a file system was found.
        QCOMPARE(drive.ok(), !fileSystem.isEmpty());
    }

    // /mnt is itself a mount here, so /mnt/bk is expected to get xfs. The empty answer for absent
    // media does not apply.
    void diskMountedOnTheMediaFolderItself()
    {
        const QByteArray table =
            mountLine(1, QStringLiteral("/"), "ext4") + mountLine(2, QStringLiteral("/mnt"), "xfs");
        QCOMPARE(DriveFileSystem(QStringLiteral("/mnt/bk"), FixedMountTable(table)).fileSystem,
                 QStringLiteral("xfs"));
    }

    // An empty table gives no mount at all, so even /tmp cannot be examined.
    void unreadableTableCannotBeExamined()
    {
        QVERIFY(!DriveFileSystem(QStringLiteral("/tmp"), FixedMountTable(QByteArray())).ok());
    }

    // Reads the running host's mount table. It only needs some file system for the temporary
    // folder, and it prints the error text if none is found.
    void systemTableHoldsTheRoot()
    {
        const DriveExamination drive = DriveFileSystem(QDir::tempPath(), SystemMountTable());
        QVERIFY2(drive.ok(), qPrintable(drive.error));
        QVERIFY(!drive.fileSystem.isEmpty());
    }

    // With the fixed clock's day, 15, a valid local destination becomes "bk_15/". Network paths
    // are not looked up, get "15" without an underscore (or "_15" before an upper-cased extension
    // on a Windows share), and log nothing. A closed disc is examined but refused with an error
    // line. An absent medium or an empty destination cannot be examined and logs nothing.
    void checkDestino_data()
    {
        QTest::addColumn<QString>("destino");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("examined"); // false: the drive could not be examined
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("logLine"); // "level<TAB>message", empty: no log
        QTest::newRow("valid medium, day version")
            << QStringLiteral("@/usb stick/bk/") << true << true
            << QStringLiteral("@/usb stick/bk_15/")
            << QStringLiteral("information\tGravando em mídia válida do tipo :vfat");
        QTest::newRow("closed disc")
            << QStringLiteral("@/cd/bk") << false << true << QStringLiteral("@/cd/bk")
            << QStringLiteral("error\tO CD que está no drive não é um "
                              "CD-R ou um CD-RW");
        QTest::newRow("network not examined") << QStringLiteral("//srv/share/bk") << true << true
                                              << QStringLiteral("//srv/share/bk15") << QString();
        QTest::newRow("windows network")
            << QStringLiteral("\\\\srv\\bk\\dados.zip") << true << true
            << QStringLiteral("\\\\srv\\bk\\dados_15.ZIP") << QString();
        QTest::newRow("medium absent") << QStringLiteral("/media/u/GONE/bk") << false << false
                                       << QStringLiteral("/media/u/GONE/bk") << QString();
        QTest::newRow("empty") << QString() << false << false << QString() << QString();
    }
    void checkDestino()
    {
        QFETCH(QString, destino);
        QFETCH(bool, valid);
        QFETCH(bool, examined);
        QFETCH(QString, after);
        QFETCH(QString, logLine);
        destino.replace(QLatin1Char('@'), m_root);
        after.replace(QLatin1Char('@'), m_root);
        // The expected log lines are in Portuguese.
        setDefaultLang(kPortuguese);
        QTemporaryDir programFolder;
        // Fixed clock; its day of the month, 15, is the suffix in the expected destinations.
        const FixedClock clock(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        LogMe log(programFolder.path(), clock);
        log.LOGLevelAtual = 2;
        BackUpJob job;
        job.Nome = QStringLiteral("Dados");
        job.Destino = destino;
        // With Versions at 2, the expected destinations gain the clock's day.
        job.Versions = 2;

        // CheckDestino may rewrite job.Destino in place, so the job is compared after the call.
        const MediaCheck check = CheckDestino(job, log, clock, FixedMountTable(m_table));
        QCOMPARE(check.valid, valid);
        QCOMPARE(check.error.isEmpty(), examined);
        QCOMPARE(job.Destino, after);
        // Reads back the log file named after the job and renders each entry as level, TAB,
        // message. An absent or empty log gives an empty string, matching rows that expect no log.
        const LogReadResult read = readLogFile(log.logPath(job.Nome));
        QStringList lines;
        for (const LogEntry& entry : read.entries)
            lines << levelWord(entry.level()) + QLatin1Char('\t') + entry.message;
        QCOMPARE(lines.join(QLatin1Char('\n')), logLine);
    }
};

// Runs every private slot without creating any application object.
QTEST_APPLESS_MAIN(TestDestinations)
#include "tst_destinations.moc"
