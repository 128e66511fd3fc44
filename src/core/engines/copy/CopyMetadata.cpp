/*
 * Sets a copy's permission bits and times through its descriptor. changeMode and changeTimes retry
 * through the descriptor's /proc name when the direct call answers EBADF, so keepFolderMetadata
 * also works on folders opened with O_PATH.
 */
#include "core/engines/copy/CopyMetadata.h"

#include <QByteArray>
#include <cerrno>
#include <fcntl.h>

namespace mirtavel {

namespace {

QByteArray procPathOf(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

} // namespace

int changeMode(int fd, mode_t mode)
{
    if (::fchmod(fd, mode) == 0)
        return 0;
    // Any error but EBADF belongs to the file itself and is returned; only EBADF, which a
    // path-only descriptor gives, is retried.
    if (errno != EBADF)
        return errno;
    // A descriptor opened as a path is changed through its name in /proc.
    return ::fchmodat(AT_FDCWD, procPathOf(fd).constData(), mode, 0) == 0 ? 0 : errno;
}

int changeTimes(int fd, const timespec times[2])
{
    if (::futimens(fd, times) == 0)
        return 0;
    if (errno != EBADF)
        return errno;
    return ::utimensat(AT_FDCWD, procPathOf(fd).constData(), times, 0) == 0 ? 0 : errno;
}

void keepFileMetadata(int fd, const struct stat& source, mode_t creationMask)
{
    const mode_t mode = permissionBits(source);
    // For example, mode 0664 under mask 0022 gives 0644, which differs, so fchmod restores the
    // lost bits. Mode 0644 already survived creation and is not set again.
    if ((mode & ~creationMask) != mode)
        ::fchmod(fd, mode);
    const timespec times[2] = {source.st_atim, source.st_mtim};
    ::futimens(fd, times);
}

void keepFolderMetadata(int fd, const struct stat& source)
{
    struct stat kept
    {
    };
    if (::fstat(fd, &kept) != 0 || !S_ISDIR(kept.st_mode) || !S_ISDIR(source.st_mode))
        return;
    // Only setgid, sticky and rwx bits are carried over, so a source's setuid bit is never given
    // to the folder.
    const mode_t mode = source.st_mode & (S_ISGID | S_ISVTX | 0777);
    if ((kept.st_mode & 07777) == mode && kept.st_mtim.tv_sec == source.st_mtim.tv_sec &&
        kept.st_mtim.tv_nsec == source.st_mtim.tv_nsec)
        return;
    changeMode(fd, mode);
    const timespec times[2] = {source.st_atim, source.st_mtim};
    changeTimes(fd, times);
}

} // namespace mirtavel
