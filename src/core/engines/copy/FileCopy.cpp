#include "core/engines/copy/FileCopy.h"

#include "core/engines/destinations/MirrorPaths.h"
#include "core/platform/NativeName.h"
#include "core/platform/StaleTemporaries.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mirtavel {

namespace {

constexpr size_t kChunk = size_t{1} << 30;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool copyRangeUnsupported(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
           error == EBADF;
}

// Moves the bytes of `from` to `to` inside the kernel: copy_file_range where the
// file systems allow it, else sendfile, at most `step` bytes a call, each call
// short of the end reported. Stops at the end of the file or, when `size` (its size when opened)
// is known, once that much is copied. Returns the bytes copied or -errno.
std::int64_t kernelCopy(int from, int to, std::int64_t size, size_t step,
                        const std::function<void(std::int64_t)>& report)
{
    std::int64_t total = 0;
    // Only the middle of a file is reported: its end is the caller's to tell.
    const auto advance = [&](ssize_t n) {
        total += n;
        if (report && (size <= 0 || total < size))
            report(total);
    };
    for (;;) {
        if (size > 0 && total >= size)
            return total;
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, step, 0);
        if (n > 0) {
            advance(n);
            continue;
        }
        if (n == 0)
            return total;
        if (errno == EINTR)
            continue;
        if (total == 0 && copyRangeUnsupported(errno))
            break;
        return -errno;
    }
    for (;;) {
        if (size > 0 && total >= size)
            return total;
        const ssize_t n = ::sendfile(to, from, nullptr, step);
        if (n > 0) {
            advance(n);
            continue;
        }
        if (n == 0)
            return total;
        if (errno != EINTR)
            return -errno;
    }
}

} // namespace

// The file creation mask, all bits when it cannot be read, so that modes are
// then always set.
mode_t FileCopier::creationMask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("Umask:"))
                continue;
            bool ok = false;
            const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok)
                return static_cast<mode_t>(value);
        }
    }
    return 0777;
}

namespace {

// Errors of a write into the destination that no other file would escape.
bool destinationFault(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EROFS || error == EIO ||
           error == EACCES || error == EPERM;
}

// A failure to create or write the copy.
FileCopyResult targetFailure(int error)
{
    return {0, systemError(error), destinationFault(error)};
}

// A failure while moving the bytes, where reading the source may have failed:
// only a destination that is full or read-only is the destination's fault.
FileCopyResult transferFailure(int error)
{
    return {0, systemError(error), error == ENOSPC || error == EDQUOT || error == EROFS};
}

mode_t permissionBits(const struct stat& info)
{
    return info.st_mode & 0777;
}

// Gives the open copy the source's times and, where the creation mask took
// bits away, its permission bits. Failures are let go: some file systems
// (FAT, shares) keep neither, and the copy itself is good.
void keepFileMetadata(int fd, const struct stat& info, mode_t creationMask)
{
    const mode_t mode = permissionBits(info);
    if ((mode & ~creationMask) != mode)
        ::fchmod(fd, mode);
    const timespec times[2] = {info.st_atim, info.st_mtim};
    ::futimens(fd, times);
}

// A target folder from an earlier run: leftovers of a killed run go, and the
// owner gets back the right to write in it (its own bits may say otherwise,
// copied from a read-only source folder; they are put back when it is done).
void prepareExistingFolder(int fd, const QByteArray& native)
{
    removeStaleTemporaries(fd);
    struct stat info
    {
    };
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 0300) != 0300)
        ::chmod(native.constData(), (info.st_mode & 07777) | 0700);
}

// mkdir, giving the owner the right to write in the parent when that is missing.
int makeFolder(const QByteArray& native)
{
    if (::mkdir(native.constData(), 0777) == 0)
        return 0;
    if (errno != EACCES)
        return -1;
    QByteArray path = native;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    struct stat parent
    {
    };
    const QByteArray parentPath = slash > 0 ? path.left(slash) : QByteArray("/");
    if (::stat(parentPath.constData(), &parent) != 0 || parent.st_uid != ::geteuid())
        return -1;
    ::chmod(parentPath.constData(), (parent.st_mode & 07777) | 0700);
    return ::mkdir(native.constData(), 0777);
}

bool tmpFileUnsupported(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Gives the unnamed file `fd` the name `name` in `dirFd`; false with errno set.
bool linkUnnamed(int fd, int dirFd, const char* name)
{
    const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, procPath.constData(), dirFd, name, AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno != ENOENT)
        return false;
    return ::linkat(fd, "", dirFd, name, AT_EMPTY_PATH) == 0; // no /proc
}

} // namespace

int FileCopier::openFolder(const QString& folder)
{
    if (folder == m_folder && m_folderFd.valid())
        return 0;
    m_folder.clear();
    const QByteArray native = nativeName(folder);
    int fd = ::open(native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        prepareExistingFolder(fd, native);
    } else if (errno == ENOENT) {
        // Usually only the last folder is missing; else make the whole path.
        if (makeFolder(native) != 0 && errno == ENOENT)
            MakeFolders(folder);
        fd = ::open(native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0)
        return errno;
    m_folderFd.reset(fd);
    m_folder = folder;
    return 0;
}

int FileCopier::openSource(const QString& source, int flags)
{
    // Files of one folder come one after the other: open them from the folder.
    const qsizetype slash = source.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return ::open(nativeName(source).constData(), flags);
    const QString folder = slash == 0 ? QStringLiteral("/") : source.left(slash);
    if (folder != m_sourceFolder || !m_sourceFolderFd.valid()) {
        m_sourceFolder.clear();
        m_sourceFolderFd.reset(
            ::open(nativeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!m_sourceFolderFd.valid())
            return ::open(nativeName(source).constData(), flags);
        m_sourceFolder = folder;
    }
    return ::openat(m_sourceFolderFd.get(), nativeName(source.mid(slash + 1)).constData(), flags);
}

std::int64_t FileCopier::copyBytes(int from, int to, std::int64_t size)
{
    if (!m_chunkReport || m_chunkStep <= 0)
        return kernelCopy(from, to, size, kChunk, {});
    return kernelCopy(from, to, size, static_cast<size_t>(m_chunkStep), m_chunkReport);
}

FileCopyResult FileCopier::copyFile(const QString& source, const QString& folder,
                                    const QString& name, bool followLink)
{
    const int noFollow = followLink ? 0 : O_NOFOLLOW;
    const UniqueFd from(openSource(source, O_RDONLY | O_CLOEXEC | noFollow));
    if (!from.valid())
        return {0, systemError(errno)};
    struct stat info
    {
    };
    if (::fstat(from.get(), &info) != 0)
        return {0, systemError(errno)};
    if (!S_ISREG(info.st_mode))
        return {0, systemError(S_ISDIR(info.st_mode) ? EISDIR : EINVAL)};
    if (const int error = openFolder(folder); error != 0)
        return targetFailure(error);

    const int dirFd = m_folderFd.get();
    const QByteArray finalName = nativeName(name);
    if (info.st_size >= m_asideFrom)
        return copyAside(from.get(), info, dirFd, finalName);
    // A small first copy is written under its own name: there is no old copy
    // to keep, the copy is over in a moment, and a failure removes what was written.
    UniqueFd to(::openat(dirFd, finalName.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC,
                         permissionBits(info)));
    if (!to.valid() && errno != EEXIST)
        return targetFailure(errno);
    if (!to.valid())
        return copyAside(from.get(), info, dirFd, finalName);
    const std::int64_t copied = copyBytes(from.get(), to.get(), info.st_size);
    if (copied >= 0)
        keepFileMetadata(to.get(), info, m_creationMask);
    const int error =
        copied < 0 ? static_cast<int>(-copied) : (::close(to.release()) != 0 ? errno : 0);
    if (error != 0) {
        ::unlinkat(dirFd, finalName.constData(), 0);
        return copied < 0 ? transferFailure(error) : targetFailure(error);
    }
    return {copied, QString()};
}

FileCopyResult FileCopier::copyAside(int from, const struct stat& info, int dirFd,
                                     const QByteArray& finalName)
{
    const mode_t mode = permissionBits(info);
    QByteArray tempName; // set when the copy has a name while it is written
    UniqueFd to;
    if (m_unnamedFiles)
        to.reset(::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (!to.valid() && (!m_unnamedFiles || tmpFileUnsupported(errno))) {
        tempName = nextTemporaryName();
        to.reset(
            ::openat(dirFd, tempName.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode));
    }
    if (!to.valid())
        return targetFailure(errno);

    auto fail = [&](FileCopyResult failure) -> FileCopyResult {
        if (!tempName.isEmpty())
            ::unlinkat(dirFd, tempName.constData(), 0);
        return failure;
    };
    const std::int64_t copied = copyBytes(from, to.get(), info.st_size);
    if (copied < 0)
        return fail(transferFailure(static_cast<int>(-copied)));
    keepFileMetadata(to.get(), info, m_creationMask);
    if (tempName.isEmpty()) {
        // A first copy takes its name at once; else it is named aside and
        // swapped in for the old copy.
        if (linkUnnamed(to.get(), dirFd, finalName.constData())) {
            if (::close(to.release()) == 0)
                return {copied, QString()};
            const int error = errno;
            ::unlinkat(dirFd, finalName.constData(), 0);
            return targetFailure(error);
        }
        if (errno != EEXIST)
            return fail(targetFailure(errno));
        tempName = nextTemporaryName();
        if (!linkUnnamed(to.get(), dirFd, tempName.constData())) {
            const int error = errno;
            tempName.clear();
            return fail(targetFailure(error));
        }
    }
    if (::close(to.release()) != 0)
        return fail(targetFailure(errno));
    if (::renameat(dirFd, tempName.constData(), dirFd, finalName.constData()) != 0)
        return fail(targetFailure(errno));
    return {copied, QString()};
}

FileCopyResult FileCopier::makeTargetFolder(const QString& folder)
{
    if (const int error = openFolder(folder); error != 0)
        return targetFailure(error);
    return {};
}

FileCopyResult FileCopier::copyLink(const QString& source, const QString& folder,
                                    const QString& name)
{
    const QByteArray native = nativeName(source);
    struct stat info
    {
    };
    if (::lstat(native.constData(), &info) != 0)
        return {0, systemError(errno)};
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t length = ::readlink(native.constData(), target.data(), target.size());
    if (length < 0)
        return {0, systemError(errno)};
    if (static_cast<size_t>(length) >= target.size())
        return {0, systemError(ENAMETOOLONG)};
    target[static_cast<size_t>(length)] = '\0';
    if (const int error = openFolder(folder); error != 0)
        return targetFailure(error);
    const int dirFd = m_folderFd.get();
    const QByteArray tempName = nextTemporaryName();
    if (::symlinkat(target.data(), dirFd, tempName.constData()) != 0)
        return targetFailure(errno);
    const timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(dirFd, tempName.constData(), times, AT_SYMLINK_NOFOLLOW);
    if (::renameat(dirFd, tempName.constData(), dirFd, nativeName(name).constData()) != 0) {
        const int error = errno;
        ::unlinkat(dirFd, tempName.constData(), 0);
        return targetFailure(error);
    }
    return {length, QString()};
}

void FileCopier::copyFolderMetadata(const QString& source, const QString& target)
{
    struct stat info
    {
    };
    if (::stat(nativeName(source).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    // Never through a link planted in the destination.
    const UniqueFd fd(
        ::open(nativeName(target).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        return;
    // The sticky and group bits of a folder count too (a shared /tmp-like folder).
    ::fchmod(fd.get(), info.st_mode & (S_ISGID | S_ISVTX | 0777));
    const timespec times[2] = {info.st_atim, info.st_mtim};
    ::futimens(fd.get(), times);
}

} // namespace mirtavel
