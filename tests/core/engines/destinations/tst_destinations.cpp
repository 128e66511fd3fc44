/*
 * Tests the code that judges backup destinations. It parses a mount table in the
 * /proc/self/mountinfo layout, finds the file system that holds a path, and maps a network path to
 * the folder where its share is mounted. It also runs the full check of a job's destination with
 * the log line it writes, and finds the earlier dated version of a destination. Most cases use a
 * fixed mount table built in initTestCase, whose mount points lie in a temporary folder, so the
 * answers do not depend on the machine; one case reads the system's own table. In the data rows,
 * '@' stands for that folder and is replaced before each call.
 */
#include "core/engines/destinations/Destinations.h"
#include "core/log/LogReader.h"
#include "core/text/Texts.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace mirtavel;

namespace {

// Builds one mountinfo line in this order: mount id, parent id, device, root, mount point,
// options, an optional field, the "-" separator, type, source and super options. Spaces in the
// mount point become \040, as the kernel writes them, so the parser must undo that. Example:
// mountLine(2, "/t/usb stick", "ext4") gives "2 1 8:2 / /t/usb\040stick rw,relatime shared:1 -
// ext4 /dev/sd2 rw".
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
    // Owns the folder tree of the cases; it is removed when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_root; // the temporary folder with its links resolved
    // Built once in initTestCase: six mount lines followed by one line that is not a mount at all.
    QByteArray m_table;

    QString at(const QString& relative) const { return m_root + QLatin1Char('/') + relative; }

private slots:
    void initTestCase()
    {
        // The temporary folder may sit behind a link. The table and the expected answers use the
        // resolved path, because destinations are compared with mount points after links are
        // resolved (see the "through a link" row).
        m_root = QFileInfo(m_dir.path()).canonicalFilePath();
        for (const char* folder : {"usb stick", "cd", "usb stick/deep", "share"})
            QVERIFY(QDir().mkpath(at(QLatin1String(folder))));
        // to-usb leads to the stick folder, for the row that reaches the stick through a link.
        QVERIFY(QFile::link(at(QStringLiteral("usb stick")), at(QStringLiteral("to-usb"))));
        m_table = mountLine(1, QStringLiteral("/"), "ext4") +
                  mountLine(2, at(QStringLiteral("usb stick")), "ext4") +
                  // mounted again on the same folder: the later mount is the one seen
                  mountLine(3, at(QStringLiteral("usb stick")), "vfat") +
                  mountLine(4, at(QStringLiteral("cd")), "iso9660") +
                  mountLine(5, QStringLiteral("/media/u/STICK"), "exfat") +
                  mountLine(6, QStringLiteral("/mnt/disk"), "ntfs3") + "garbage line\n";
    }
    // checkDestino switches the language to Portuguese; resetting it here keeps the next function
    // from inheriting it.
    void cleanup() { setDefaultLang(kLanguageNotChosen); }

    void parsesEscapedPaths()
    {
        // The garbage line is dropped, leaving six entries in table order. Entry 1 is the line
        // with id 2: its \040 is read back as a space, and its source is the field after the type.
        const auto mounts = parseMountInfo(m_table);
        QCOMPARE(mounts.size(), std::size_t{6});
        QCOMPARE(mounts[1].path, at(QStringLiteral("usb stick")));
        QCOMPARE(mounts[1].fileSystem, QStringLiteral("ext4"));
        QCOMPARE(mounts[1].source, QStringLiteral("/dev/sd2"));
    }

    void driveFileSystem_data()
    {
        QTest::addColumn<QString>("destino");
        QTest::addColumn<QString>("fileSystem"); // empty: cannot be examined
        // A folder that does not exist yet still gets the file system of the deepest mount above
        // it, here the "/" line.
        QTest::newRow("missing folder on root")
            << QStringLiteral("@/not/yet") << QStringLiteral("ext4");
        // The stick folder is mounted twice; the later line, vfat, is the one reported.
        QTest::newRow("mounted stick")
            << QStringLiteral("@/usb stick/bk") << QStringLiteral("vfat");
        QTest::newRow("deeper folder")
            << QStringLiteral("@/usb stick/deep/") << QStringLiteral("vfat");
        QTest::newRow("through a link") << QStringLiteral("@/to-usb/bk") << QStringLiteral("vfat");
        // The iso9660 mount is reported as "CDFS", not by its own type name.
        QTest::newRow("closed disc") << QStringLiteral("@/cd") << QStringLiteral("CDFS");
        QTest::newRow("removable mounted")
            << QStringLiteral("/media/u/STICK/bk") << QStringLiteral("exfat");
        // Below /media, /run/media and /mnt the "/" line is not used: without a mount of its own,
        // the medium counts as absent and nothing can be examined.
        QTest::newRow("removable absent") << QStringLiteral("/media/u/OTHER/bk") << QString();
        QTest::newRow("run media absent") << QStringLiteral("/run/media/u/OTHER") << QString();
        QTest::newRow("mnt mounted") << QStringLiteral("/mnt/disk/bk") << QStringLiteral("ntfs3");
        QTest::newRow("mnt absent") << QStringLiteral("/mnt/usb") << QString();
        // Empty, drive-letter and relative destinations are not absolute paths here, and they get
        // no file system.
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
        // ok() must agree with whether a file system was found.
        QCOMPARE(drive.ok(), !fileSystem.isEmpty());
    }

    void diskMountedOnTheMediaFolderItself()
    {
        // Here /mnt itself is the mount, so "/mnt/bk" takes xfs from it rather than counting as an
        // absent medium.
        const QByteArray table =
            mountLine(1, QStringLiteral("/"), "ext4") + mountLine(2, QStringLiteral("/mnt"), "xfs");
        QCOMPARE(DriveFileSystem(QStringLiteral("/mnt/bk"), FixedMountTable(table)).fileSystem,
                 QStringLiteral("xfs"));
    }

    void unreadableTableCannotBeExamined()
    {
        // An empty table has no "/" line, so even /tmp cannot be examined.
        QVERIFY(!DriveFileSystem(QStringLiteral("/tmp"), FixedMountTable(QByteArray())).ok());
    }

    void systemTableHoldsTheRoot()
    {
        // Reads the machine's own table; if the examination fails, its error text is printed.
        const DriveExamination drive = DriveFileSystem(QDir::tempPath(), SystemMountTable());
        QVERIFY2(drive.ok(), qPrintable(drive.error));
        QVERIFY(!drive.fileSystem.isEmpty());
    }

    void resolveNetworkDestination_data()
    {
        QTest::addColumn<QString>("destino");
        QTest::addColumn<QString>("resolved"); // empty: no share mounted for it
        QTest::newRow("cifs share")
            << QStringLiteral("//srv/share/bk") << QStringLiteral("/n/share/bk");
        // Backslashes are read as separators, and server and share are matched regardless of case;
        // the rest of the path keeps its case.
        QTest::newRow("windows form, other case")
            << QStringLiteral("\\\\SRV\\Share\\dados.zip") << QStringLiteral("/n/share/dados.zip");
        QTest::newRow("trailing separator kept")
            << QStringLiteral("//srv/share/bk/") << QStringLiteral("/n/share/bk/");
        // The deeper share //srv/share/sub is chosen over //srv/share.
        QTest::newRow("deeper share wins")
            << QStringLiteral("//srv/share/sub/bk") << QStringLiteral("/n/sub/bk");
        QTest::newRow("share root") << QStringLiteral("//srv/share") << QStringLiteral("/n/share");
        QTest::newRow("nfs export")
            << QStringLiteral("//nas/export/bk") << QStringLiteral("/n/nfs/bk");
        // NFS exports are matched with case kept, so "Export" does not match "/export".
        QTest::newRow("nfs keeps letter case") << QStringLiteral("//nas/Export/bk") << QString();
        QTest::newRow("other server") << QStringLiteral("//other/share/bk") << QString();
        QTest::newRow("a disk is no share") << QStringLiteral("//dev/sda1/bk") << QString();
    }
    void resolveNetworkDestination()
    {
        QFETCH(QString, destino);
        QFETCH(QString, resolved);
        const QByteArray table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                 "2 1 0:50 / /n/share rw - cifs //srv/share rw\n"
                                 "3 1 0:51 / /n/sub rw - cifs //srv/share/sub rw\n"
                                 "4 1 0:52 / /n/nfs rw - nfs4 nas:/export rw\n"
                                 "5 1 8:2 / /n/disk rw - ext4 /dev/sda1 rw\n";
        const ResolvedDestination result =
            mirtavel::resolveNetworkDestination(destino, parseMountInfo(table));
        QCOMPARE(result.path, resolved);
        // A resolved path comes with no error, and a failure always carries an error text.
        QCOMPARE(result.error.isEmpty(), !resolved.isEmpty());
    }

    void checkDestino_data()
    {
        QTest::addColumn<QString>("destino");
        QTest::addColumn<QString>("after");   // empty: the medium cannot take the backup
        QTest::addColumn<QString>("logLine"); // "level<TAB>message"
        // With Versions 2 and the clock on the 15th, "bk/" becomes "bk_15/", and the share's "bk"
        // below becomes "bk15".
        QTest::newRow("valid medium, day version")
            << QStringLiteral("@/usb stick/bk/") << QStringLiteral("@/usb stick/bk_15/")
            << QStringLiteral("information\tGravando em mídia válida do tipo :vfat");
        QTest::newRow("closed disc")
            << QStringLiteral("@/cd/bk") << QString()
            << QStringLiteral("error\tO destino não pode receber o backup: @/cd/bk=O CD que está "
                              "no drive não é um CD-R ou um CD-RW");
        QTest::newRow("mounted share, resolved and examined")
            << QStringLiteral("//srv/share/bk") << QStringLiteral("@/share/bk15")
            << QStringLiteral("information\tGravando em mídia válida do tipo :cifs");
        QTest::newRow("share not mounted")
            << QStringLiteral("\\\\srv\\other\\dados.zip") << QString()
            << QStringLiteral("error\tO destino não pode receber o backup: "
                              "\\\\srv\\other\\dados.zip=no share of the server \"srv\" "
                              "holding it is mounted here");
        QTest::newRow("medium absent")
            << QStringLiteral("/media/u/GONE/bk") << QString()
            << QStringLiteral("error\tO destino não pode receber o backup: "
                              "/media/u/GONE/bk=the removable medium is not mounted");
        QTest::newRow("relative") << QStringLiteral("bk.zip") << QString()
                                  << QStringLiteral("error\tO destino não pode receber o backup: "
                                                    "bk.zip=not an absolute path");
        // '#' stands for the program folder; a destination inside it is refused.
        QTest::newRow("in the program folder")
            << QStringLiteral("#/Dados.mvj") << QString()
            << QStringLiteral("error\tO destino não pode receber o backup: #/Dados.mvj=it lies in "
                              "the program folder #, beside the job files");
    }
    void checkDestino()
    {
        QFETCH(QString, destino);
        QFETCH(QString, after);
        QFETCH(QString, logLine);
        QTemporaryDir programFolder;
        // '@' and '#' are replaced alike in the destination, the expected destination and the
        // expected log line.
        for (QString* text : {&destino, &after, &logLine})
            text->replace(QLatin1Char('@'), m_root).replace(QLatin1Char('#'), programFolder.path());
        setDefaultLang(kPortuguese);
        // The clock is fixed on 15 March 2026, so the day version is 15 on every run.
        const FixedClock clock(QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
        LogMe log(programFolder.path(), clock);
        log.LOGLevelAtual = 2;
        BackUpJob job;
        job.Nome = QStringLiteral("Dados");
        job.Destino = destino;
        job.Versions = 2;
        // The table gains a cifs mount of //srv/share on the share folder, so the network
        // destination resolves to a local path that can be examined.
        const FixedMountTable mounts(m_table + "9 1 0:50 / " +
                                     QFile::encodeName(at(QStringLiteral("share"))) +
                                     " rw - cifs //srv/share rw\n");

        const MediaVerdict verdict = CheckDestino(
            job, log, job.Nome, MediaPlace{mounts, programFolder.path(), clock.now().date()});
        QCOMPARE(verdict.ok(), !after.isEmpty());
        // On failure Destino stays as given; on success it is rewritten to the version folder.
        QCOMPARE(job.Destino, after.isEmpty() ? destino : after);
        const LogReadResult read = readLogFile(log.logPath(job.Nome));
        QStringList lines;
        // Each entry is turned into "level<TAB>message" to compare with the row.
        for (const LogEntry& entry : read.entries)
            lines << levelWord(entry.level()) + QLatin1Char('\t') + entry.message;
        QCOMPARE(lines.join(QLatin1Char('\n')), logLine);

        // Without logFailure a failure writes nothing; a valid medium still says so.
        QFile::remove(log.logPath(job.Nome));
        // The first call rewrote Destino, so it is set back before the second call.
        job.Destino = destino;
        CheckDestino(job, log, job.Nome,
                     MediaPlace{mounts, programFolder.path(), clock.now().date()}, false);
        QCOMPARE(QFile::exists(log.logPath(job.Nome)), verdict.ok());
    }

    // Weekday versions of "/bk" are /bk1 (Sunday) to /bk7 (Saturday); day
    // versions of "/bk/" are /bk_1/ to /bk_31/.
    void earlierVersionIsTheNearestEarlierDayThatExists_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<int>("versions");
        QTest::addColumn<QString>("destino");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("earlier");
        // 9 March 2026 is a Monday, whose weekday version is bk2.
        const QDate monday(2026, 3, 9);
        // Going back from Monday, Sunday's bk1 is absent and Saturday's bk7 exists, so it is found
        // before Thursday's bk5. Today's own bk2 is never taken as the earlier one.
        QTest::newRow("by weekday: Saturday's before Thursday's")
            << QStringList{"bk5", "bk7", "bk2"} << 1 << "bk" << monday << "bk7";
        QTest::newRow("by weekday: only today's")
            << QStringList{"bk2"} << 1 << "bk" << monday << QString();
        QTest::newRow("by day: the 3rd on the 5th")
            << QStringList{"bk_1", "bk_3"} << 2 << "bk/" << QDate(2026, 3, 5) << "bk_3/";
        // On 1 April the day before is 31 March, so bk_31/ is found before bk_30/.
        QTest::newRow("by day: the 31st of the month before on the 1st")
            << QStringList{"bk_30", "bk_31"} << 2 << "bk/" << QDate(2026, 4, 1) << "bk_31/";
        // With no versions nothing is looked for, though folders of both forms exist.
        QTest::newRow("no versions")
            << QStringList{"bk_1", "bk1"} << 0 << "bk/" << monday << QString();
    }
    void earlierVersionIsTheNearestEarlierDayThatExists()
    {
        QFETCH(QStringList, existing);
        QFETCH(int, versions);
        QFETCH(QString, destino);
        QFETCH(QDate, today);
        QFETCH(QString, earlier);
        // Each row gets its own folder, holding only the listed versions.
        QTemporaryDir family;
        for (const QString& folder : existing)
            QVERIFY(QDir(family.path()).mkpath(folder));
        const QString base = family.path() + QLatin1Char('/');
        QCOMPARE(earlierVersionOf(base + destino, versions, today),
                 earlier.isEmpty() ? QString() : base + earlier);
    }
};

QTEST_APPLESS_MAIN(TestDestinations)
#include "tst_destinations.moc"
