#pragma once

#include "core/platform/MountTable.h"

#include <QStringList>
#include <functional>

namespace mirtavel {

// At most this many fixed drives are listed, as many as the letters A to V.
inline constexpr int kMaxFixedDrives = 22;

// Whether a block device ("/dev/sda1") holds a disk that stays in the computer.
using FixedDeviceTest = std::function<bool(const QString& device)>;

// The mount points of the fixed drives, in mount order: file systems mounted
// from a block device that `isFixed` accepts, outside the removable-media
// folders (/media, /run/media), not loop devices or optical discs. A path
// mounted twice counts by its later mount.
QStringList fixedDrives(const std::vector<MountPoint>& mounts, const FixedDeviceTest& isFixed);

// A device whose kernel entry says it is not removable (a partition asks its disk).
bool isFixedBlockDevice(const QString& device);

// The fixed drives of this computer, mount points that are folders.
QStringList systemFixedDrives(const MountTable& table);

} // namespace mirtavel
