#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace mirtavel {

// The bits and times a copy keeps of its source, set through descriptors.

// The permission bits a copy of a file is made with.
inline mode_t permissionBits(const struct stat& info)
{
    return info.st_mode & 0777;
}

// chmod and utimensat of what `fd` is open on, a descriptor opened as a path
// (O_PATH) too. 0, or the system's error number.
int changeMode(int fd, mode_t mode);
int changeTimes(int fd, const timespec times[2]);

// Gives the open copy the source's times and, where the creation mask took
// bits away, its permission bits. Failures are let go: some file systems
// (FAT, shares) keep neither, and the copy itself is good.
void keepFileMetadata(int fd, const struct stat& source, mode_t creationMask);

// Gives the folder open as `fd` the permission bits (the sticky and group bits
// too) and times of the source folder `source`; a folder that has them already
// is not written, so that a run that copies nothing leaves the destination as
// it was.
void keepFolderMetadata(int fd, const struct stat& source);

} // namespace mirtavel
