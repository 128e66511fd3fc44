#pragma once

#include <QString>
#include <sys/stat.h>

namespace mirtavel {

// A copy of only what changed leaves a copy alone while it holds the size and
// modification time of its source: copying a file again would give the same bytes.

// How finely the file system of a destination keeps modification times.
enum class TimeGrain
{
    Fine,       // to the nanosecond, or rounded down to a coarser unit
    TwoSeconds, // FAT and exFAT
};

// The grain of the file system holding the folder open as `folderFd` (any
// descriptor of it, O_PATH too).
TimeGrain timeGrainOf(int folderFd);

// Whether `copy` still holds the file `source` describes: the same size and
// modification time, as the destination keeps times. A destination that keeps
// whole seconds, microseconds or 100 ns rounds the source's time down to them.
bool sameStamp(const struct stat& source, const struct stat& copy, TimeGrain grain);

// What a copy of only what changed does with one file.
enum class CopyNeed
{
    Copy,      // the target is missing or differs: the file is copied
    Unchanged, // the target holds it: left alone
    Link,      // the earlier version's copy holds it: linked from there
};

// The same decision as the copy engine's, by paths and without writing:
// `source` (a link itself when `isLink`), its target `folder` + `name`, and the
// earlier version's folder of the same files (empty when there is none).
CopyNeed copyNeedOf(const QString& source, bool isLink, const QString& folder, const QString& name,
                    const QString& earlierFolder);

} // namespace mirtavel
