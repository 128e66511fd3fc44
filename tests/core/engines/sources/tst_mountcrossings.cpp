// Which mounted file systems a folder walk leaves out, found from the mount
// table by the device a folder is on.
#include "core/engines/sources/MountCrossings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/sysmacros.h>

using namespace mirtavel;

namespace {

// A desktop's mounts, as /proc/self/mountinfo lists them; minor numbers stand
// for the devices.
const QByteArray kTable = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                          "2 1 0:1 / /proc rw - proc proc rw\n"
                          "3 1 0:2 / /sys rw - sysfs sysfs rw\n"
                          "4 1 0:3 / /dev rw - devtmpfs udev rw\n"
                          "5 4 0:4 / /dev/pts rw - devpts devpts rw\n"
                          "6 4 0:5 / /dev/shm rw - tmpfs tmpfs rw\n"
                          "7 1 0:6 / /run rw - tmpfs tmpfs rw\n"
                          "8 7 0:7 / /run/user/1000 rw - tmpfs tmpfs rw\n"
                          "9 8 0:8 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
                          "10 3 0:9 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
                          "11 2 0:10 / /proc/sys/fs/binfmt_misc rw - autofs systemd-1 rw\n"
                          "12 1 0:11 / /tmp rw - tmpfs tmpfs rw\n"
                          "13 1 8:2 / /home rw - ext4 /dev/sda2 rw\n"
                          "14 13 0:12 / /home/me/ram rw - tmpfs tmpfs rw\n"
                          "15 13 8:17 / /home/me/usb rw - vfat /dev/sdb1 rw\n"
                          "16 13 0:13 / /home/me/share rw - cifs //srv/share rw\n"
                          "17 1 0:1 / /srv/chroot/proc rw - proc proc rw\n"
                          "18 1 0:14 / /runner rw - tmpfs tmpfs rw\n"
                          "19 1 0:15 / /var/lib/lxcfs rw - fuse.lxcfs lxcfs rw\n";

} // namespace

// Data-driven test: each row gives a device, as the major and minor numbers in kTable, and the
// folder the walk has reached, and checks which file-system type MountCrossings reports as left
// out there.
class TestMountCrossings : public QObject
{
    Q_OBJECT

private slots:
    // The leftOut column is the file-system type the walk skips, or empty when it descends. Kernel
    // views such as proc, sysfs, devtmpfs, devpts, cgroup2, autofs and fuse.lxcfs are always
    // expected left out. tmpfs is expected left out only at /run, /run/user/1000 and /dev/shm.
    void leftOutByDeviceAndPlace_data()
    {
        QTest::addColumn<uint>("major");
        QTest::addColumn<uint>("minor");
        QTest::addColumn<QString>("folder"); // as the walk names it
        QTest::addColumn<QString>("leftOut");
        QTest::newRow("proc") << 0u << 1u << "/proc"
                              << "proc";
        // Device 0:1 is listed twice in kTable, at /proc and at /srv/chroot/proc. Both rows expect
        // "proc", so the second place gets the same answer as the first.
        QTest::newRow("proc bound elsewhere") << 0u << 1u << "/srv/chroot/proc"
                                              << "proc";
        QTest::newRow("sysfs") << 0u << 2u << "/sys"
                               << "sysfs";
        QTest::newRow("devices") << 0u << 3u << "/dev"
                                 << "devtmpfs";
        QTest::newRow("terminals") << 0u << 4u << "/dev/pts"
                                   << "devpts";
        QTest::newRow("cgroups") << 0u << 9u << "/sys/fs/cgroup"
                                 << "cgroup2";
        QTest::newRow("automount not yet mounted") << 0u << 10u << "/proc/sys/fs/binfmt_misc"
                                                   << "autofs";
        QTest::newRow("container's proc views") << 0u << 15u << "/var/lib/lxcfs"
                                                << "fuse.lxcfs";
        QTest::newRow("runtime tmpfs") << 0u << 6u << "/run"
                                       << "tmpfs";
        // LINK is later replaced by a path through a link to "/". The folder text then no longer
        // starts with /run, yet the expected answer is the same as for plain /run.
        QTest::newRow("runtime tmpfs reached through a link") << 0u << 6u << "LINK/run"
                                                              << "tmpfs";
        QTest::newRow("session's runtime tmpfs") << 0u << 7u << "/run/user/1000"
                                                 << "tmpfs";
        QTest::newRow("shared memory") << 0u << 5u << "/dev/shm"
                                       << "tmpfs";
        // These tmpfs mounts are walked. /runner starts with the same text as /run, but it must
        // not count as lying under /run.
        QTest::newRow("tmpfs at /tmp") << 0u << 11u << "/tmp" << QString();
        QTest::newRow("user's tmpfs") << 0u << 12u << "/home/me/ram" << QString();
        QTest::newRow("tmpfs named like /run") << 0u << 14u << "/runner" << QString();
        QTest::newRow("second disk") << 8u << 2u << "/home" << QString();
        QTest::newRow("USB disk below home") << 8u << 17u << "/home/me/usb" << QString();
        QTest::newRow("network share") << 0u << 13u << "/home/me/share" << QString();
        // A fuse mount under /run/user/1000 is expected to be walked, although its parent is a
        // left-out tmpfs.
        QTest::newRow("user's fuse mount") << 0u << 8u << "/run/user/1000/gvfs" << QString();
        // A device that has no line in the table leaves nothing out.
        QTest::newRow("device not in the table") << 0u << 99u << "/home/me/subvolume" << QString();
    }
    void leftOutByDeviceAndPlace()
    {
        QFETCH(uint, major);
        QFETCH(uint, minor);
        QFETCH(QString, folder);
        QFETCH(QString, leftOut);
        // A source named through a link to "/" meets /run as LINK/run.
        QTemporaryDir temp;
        QVERIFY(QFile::link("/", temp.filePath("root")));
        folder.replace("LINK", temp.filePath("root"));
        // A fixed table keeps the answers independent of the mounts on the machine running the
        // test.
        const FixedMountTable table(kTable);
        MountCrossings crossings(table);
        // makedev packs the two numbers into a dev_t. For example, 0 and 6 match the "0:6" line,
        // the tmpfs at /run.
        QCOMPARE(crossings.leftOutAt(makedev(major, minor), folder), leftOut);
    }
};

QTEST_GUILESS_MAIN(TestMountCrossings)
#include "tst_mountcrossings.moc"
