#include "engines/FileCopy.h"

#include "engines/MirrorPaths.h"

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
// file systems allow it, else sendfile. Stops at the end of the file or, when
// `size` (its size when opened) is known, once that much is copied. Returns the
// bytes copied or -errno.
std::int64_t kernelCopy(int from, int to, std::int64_t size)
{
    std::int64_t total = 0;
    for (;;) {
        if (size > 0 && total >= size)
            return total;
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, kChunk, 0);
        if (n > 0) {
            total += n;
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
        const ssize_t n = ::sendfile(to, from, nullptr, kChunk);
        if (n > 0) {
            total += n;
            continue;
        }
        if (n == 0)
            return total;
        if (errno != EINTR)
            return -errno;
    }
}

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
    const QByteArray native = QFile::encodeName(folder);
    int fd = ::open(native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        // Usually only the last folder is missing; else make the whole path.
        if (::mkdir(native.constData(), 0777) != 0 && errno == ENOENT)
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
        return ::open(QFile::encodeName(source).constData(), flags);
    const QString folder = slash == 0 ? QStringLiteral("/") : source.left(slash);
    if (folder != m_sourceFolder || !m_sourceFolderFd.valid()) {
        m_sourceFolder.clear();
        m_sourceFolderFd.reset(
            ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!m_sourceFolderFd.valid())
            return ::open(QFile::encodeName(source).constData(), flags);
        m_sourceFolder = folder;
    }
    return ::openat(m_sourceFolderFd.get(), QFile::encodeName(source.mid(slash + 1)).constData(),
                    flags);
}

QByteArray FileCopier::temporaryName()
{
    return ".mvtmp-" + QByteArray::number(::getpid()) + '-' + QByteArray::number(++m_counter);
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
    const mode_t mode = info.st_mode & 0777;
    const QByteArray finalName = QFile::encodeName(name);
    // A first copy is written under its own name: there is no old copy to keep,
    // and a failure removes what was written.
    UniqueFd to(
        ::openat(dirFd, finalName.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode));
    if (!to.valid() && errno != EEXIST)
        return targetFailure(errno);
    if (!to.valid())
        return replaceCopy(from.get(), info.st_size, dirFd, finalName, mode);
    const std::int64_t copied = kernelCopy(from.get(), to.get(), info.st_size);
    const int error =
        copied < 0 ? static_cast<int>(-copied) : (::close(to.release()) != 0 ? errno : 0);
    if (error != 0) {
        ::unlinkat(dirFd, finalName.constData(), 0);
        return copied < 0 ? transferFailure(error) : targetFailure(error);
    }
    return {copied, QString()};
}

FileCopyResult FileCopier::replaceCopy(int from, std::int64_t size, int dirFd,
                                       const QByteArray& finalName, mode_t mode)
{
    QByteArray tempName; // set when the copy has a name while it is written
    UniqueFd to;
    if (m_unnamedFiles)
        to.reset(::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (!to.valid() && (!m_unnamedFiles || tmpFileUnsupported(errno))) {
        tempName = temporaryName();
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
    const std::int64_t copied = kernelCopy(from, to.get(), size);
    if (copied < 0)
        return fail(transferFailure(static_cast<int>(-copied)));
    if (tempName.isEmpty()) {
        // Name the finished copy aside, then swap it in for the old one.
        tempName = temporaryName();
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

FileCopyResult FileCopier::copyLink(const QString& source, const QString& folder,
                                    const QString& name)
{
    const QByteArray native = QFile::encodeName(source);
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
    const QByteArray tempName = temporaryName();
    if (::symlinkat(target.data(), dirFd, tempName.constData()) != 0)
        return targetFailure(errno);
    if (::renameat(dirFd, tempName.constData(), dirFd, QFile::encodeName(name).constData()) != 0) {
        const int error = errno;
        ::unlinkat(dirFd, tempName.constData(), 0);
        return targetFailure(error);
    }
    return {length, QString()};
}

} // namespace mirtavel
