#pragma once

#include "core/platform/MountTable.h"

#include <QHash>
#include <QString>
#include <sys/types.h>

namespace mirtavel {

// Whether a walk leaves out a file system of type `fileSystem` (as the mount
// table names it) whose mount point it meets as the folder `folder`. Left out:
// the kernel's views of itself and its devices (proc, sysfs, devtmpfs, cgroups
// and the like), which hold no files of the user's and whose files claim sizes
// they do not have or block their reader, and the memory file systems of the
// system's runtime data (/run and below, /dev/shm). Every other one is walked:
// disks, network shares, and a tmpfs or ramfs elsewhere, where a user may keep
// files.
bool leavesOutFileSystem(const QString& fileSystem, const QString& folder);

// What a walk meets where a folder's device differs from its parent's. The
// mount table is read the first time that happens, so a walk that stays on one
// file system never reads it.
class MountCrossings
{
public:
    explicit MountCrossings(const MountTable& table) : m_table(table) {}

    // The type of the file system with device `device` that the walk leaves
    // out at `folder` (judged where the folder really is, links resolved);
    // empty when it goes in (also when the device is unknown: a btrfs
    // subvolume, or a mount made since the table was read).
    QString leftOutAt(dev_t device, const QString& folder);

private:
    const MountTable& m_table;
    bool m_read = false;
    QHash<dev_t, QString> m_fileSystems; // device -> type
};

} // namespace mirtavel
