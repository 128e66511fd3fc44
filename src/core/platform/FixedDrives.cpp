/*
 * Picks out the mount points of fixed disks. fixedDrives keeps only the last mount of each path,
 * drops sources that are not under /dev, as well as loop devices, optical drives, disc file
 * systems and the removable-media folders, and then asks the injected test about each device.
 * isFixedBlockDevice answers from the sysfs "removable" flag, and systemFixedDrives feeds it the
 * real mount table, restricted to folders.
 */
#include "core/platform/FixedDrives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <array>

namespace mirtavel {

namespace {

bool isBelow(const QString& path, QLatin1String folder)
{
    // The slash keeps /mediafoo from counting as below /media.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

bool isCandidate(const MountPoint& mount)
{
    static const std::array<QLatin1String, 3> discs{QLatin1String("iso9660"), QLatin1String("udf"),
                                                    QLatin1String("squashfs")};
    // Network and virtual file systems (sources such as "srv:/export" or "tmpfs") fail the /dev/
    // test; loop devices and /dev/sr optical drives are excluded by name.
    if (!mount.source.startsWith(QLatin1String("/dev/")) ||
        mount.source.startsWith(QLatin1String("/dev/loop")) ||
        mount.source.startsWith(QLatin1String("/dev/sr")))
        return false;
    if (std::find(discs.begin(), discs.end(), mount.fileSystem) != discs.end())
        return false;
    return !isBelow(mount.path, QLatin1String("/media")) &&
           !isBelow(mount.path, QLatin1String("/run/media"));
}

// "1" or "0" from a sysfs attribute file, or nothing.
std::optional<bool> readFlag(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll().trimmed() == "1";
}

} // namespace

QStringList fixedDrives(const std::vector<MountPoint>& mounts, const FixedDeviceTest& isFixed)
{
    // A later index overwrites an earlier one: with /data mounted at indexes 0 and 3, only index 3
    // is later accepted.
    QHash<QString, std::size_t> lastMountOf;
    for (std::size_t i = 0; i < mounts.size(); ++i)
        lastMountOf.insert(mounts[i].path, i);

    QStringList drives;
    // Listing stops once kMaxFixedDrives paths are collected, so later fixed mounts are dropped.
    for (std::size_t i = 0; i < mounts.size() && drives.size() < kMaxFixedDrives; ++i) {
        const MountPoint& mount = mounts[i];
        if (lastMountOf.value(mount.path) != i || !isCandidate(mount))
            continue;
        if (isFixed(mount.source))
            drives << mount.path;
    }
    return drives;
}

bool isFixedBlockDevice(const QString& device)
{
    // The link is resolved first, so /dev/disk/by-uuid/... names its real node (e.g. /dev/sda1); a
    // device that does not exist gives an empty path and false.
    const QString node = QFileInfo(device).canonicalFilePath();
    if (node.isEmpty())
        return false;
    // /sys/class/block/sda1 links to .../block/sda/sda1; the disk holds "removable".
    const QString entry =
        QFileInfo(QStringLiteral("/sys/class/block/") + QFileInfo(node).fileName())
            .canonicalFilePath();
    if (entry.isEmpty())
        return false;
    std::optional<bool> removable = readFlag(entry + QLatin1String("/removable"));
    // A partition such as .../sda/sda1 has no flag of its own, so the flag of its parent disk
    // folder is read.
    if (!removable && QFile::exists(entry + QLatin1String("/partition")))
        removable = readFlag(QFileInfo(entry).path() + QLatin1String("/removable"));
    // A device whose flag cannot be read at all counts as not fixed.
    return removable.has_value() && !*removable;
}

QStringList systemFixedDrives(const MountTable& table)
{
    std::vector<MountPoint> folders;
    for (MountPoint& mount : table.mounts()) {
        // Files bound over files (as containers do for /etc/hosts) are no drives.
        if (QFileInfo(mount.path).isDir())
            folders.push_back(std::move(mount));
    }
    return fixedDrives(folders, isFixedBlockDevice);
}

} // namespace mirtavel
