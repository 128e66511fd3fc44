/*
 * Tests the parsing of mount table lines and the choice of fixed drives from them. Each case
 * builds its table text with line(), in the /proc/self/mountinfo layout, and passes fakeFixed as
 * the test of whether a device stays in the computer, so no real disk or mount is needed.
 * parseMountInfo turns the text into mount points, and fixedDrives filters them, keeps mount order
 * and stops at kMaxFixedDrives.
 */
#include "core/platform/FixedDrives.h"

#include <QSet>
#include <QTest>

using namespace mirtavel;

namespace {

// Builds one mountinfo line: the id, fixed parent, device and root fields, the mount path, the
// mount options, the "-" separator, then type, source and super options. The path goes in
// unchanged, so escapes such as \040 are left for the parser to undo.
QByteArray line(int id, const char* path, const char* type, const char* source)
{
    return QByteArray::number(id) + " 1 8:1 / " + path + " rw - " + type + ' ' + source + " rw\n";
}

// Disks sda and nvme0n1 stay in the computer; sdb is a USB stick.
bool fakeFixed(const QString& device)
{
    // Any device path that does not start with /dev/sdb counts as fixed, so sources such as proc,
    // tmpfs or /dev/sr0 pass here, and fixedDrives must drop them on other grounds.
    return !device.startsWith(QLatin1String("/dev/sdb"));
}

} // namespace

class TestFixedDrives : public QObject
{
    Q_OBJECT

private slots:
    void parsesTheSource()
    {
        // \040 is the mountinfo escape for a space, and the parsed path must hold a real space.
        const auto mounts = parseMountInfo(line(1, "/data\\040disk", "ext4", "/dev/sda2"));
        QCOMPARE(mounts.size(), std::size_t{1});
        QCOMPARE(mounts[0].path, QStringLiteral("/data disk"));
        QCOMPARE(mounts[0].source, QStringLiteral("/dev/sda2"));
    }

    void listsFixedDisksInMountOrder()
    {
        // Of thirteen mounts only three remain. The others drop out for their type or source, for
        // lying under a media folder, for being on sdb, or, in the case of /data, because a later
        // mount covers it.
        const QByteArray table =
            line(1, "/", "ext4", "/dev/nvme0n1p2") + line(2, "/proc", "proc", "proc") +
            line(3, "/boot/efi", "vfat", "/dev/nvme0n1p1") +
            line(4, "/snap/core/1", "squashfs", "/dev/loop3") +
            line(5, "/srv", "ext4", "/dev/sdb1") +          // USB stick
            line(6, "/media/u/BIG", "ext4", "/dev/sda1") +  // media folder
            line(7, "/run/media/u/X", "xfs", "/dev/sda3") + // media folder
            line(8, "/mnt/cd", "iso9660", "/dev/sr0") + line(9, "/home", "btrfs", "/dev/sda4") +
            line(10, "/net", "nfs4", "srv:/export") + line(11, "/tmp", "tmpfs", "tmpfs") +
            line(12, "/data", "ext4", "/dev/sda5") +
            line(13, "/data", "vfat", "/dev/sdb2"); // hides the disk
        QCOMPARE(fixedDrives(parseMountInfo(table), fakeFixed),
                 QStringList({"/", "/boot/efi", "/home"}));
    }

    void stopsAtTwentyTwo()
    {
        QByteArray table;
        // Thirty fixed ext4 mounts /d0 to /d29 go in; the list keeps the first ones in mount
        // order, so the last kept is /d21.
        for (int i = 0; i < 30; ++i)
            table += line(i, QByteArray("/d" + QByteArray::number(i)).constData(), "ext4",
                          QByteArray("/dev/sda" + QByteArray::number(i)).constData());
        const QStringList drives = fixedDrives(parseMountInfo(table), fakeFixed);
        QCOMPARE(drives.size(), kMaxFixedDrives);
        QCOMPARE(drives.last(), QStringLiteral("/d21"));
    }
};

QTEST_GUILESS_MAIN(TestFixedDrives)
#include "tst_fixeddrives.moc"
