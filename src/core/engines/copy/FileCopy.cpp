#include "core/engines/copy/FileCopy.h"

#include "core/platform/NativeName.h"
#include "core/platform/StaleTemporaries.h"
#include "core/platform/SystemError.h"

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

bool copyRangeUnsupported(int error)
{
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
           error == EBADF;
}

// How far a move of bytes went: the bytes copied and, when it ended early,
// the system's error number (ECANCELED when the report asked it to stop).
struct Transfer
{
    std::int64_t copied = 0;
    int error = 0;
};

// Moves the bytes of `from` to `to` inside the kernel: copy_file_range where the
// file systems allow it, else sendfile, at most `step` bytes a call, each call
// short of the end reported. Stops at the end of the file or, when `size` (its
// size when opened) is known, once that much is copied.
Transfer kernelCopy(int from, int to, std::int64_t size, size_t step,
                    const std::function<bool(std::int64_t)>& report)
{
    Transfer transfer;
    // Only the middle of a file is reported: its end is the caller's to tell.
    const auto advance = [&](ssize_t n) {
        transfer.copied += n;
        if (report && (size <= 0 || transfer.copied < size) && !report(transfer.copied))
            transfer.error = ECANCELED;
        return transfer.error == 0;
    };
    for (;;) {
        if (size > 0 && transfer.copied >= size)
            return transfer;
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, step, 0);
        if (n > 0) {
            if (!advance(n))
                return transfer;
            continue;
        }
        if (n == 0)
            return transfer;
        if (errno == EINTR)
            continue;
        if (transfer.copied == 0 && copyRangeUnsupported(errno))
            break;
        transfer.error = errno;
        return transfer;
    }
    for (;;) {
        if (size > 0 && transfer.copied >= size)
            return transfer;
        const ssize_t n = ::sendfile(to, from, nullptr, step);
        if (n > 0) {
            if (!advance(n))
                return transfer;
            continue;
        }
        if (n == 0)
            return transfer;
        if (errno != EINTR) {
            transfer.error = errno;
            return transfer;
        }
    }
}

} // namespace

namespace {

// Errors of the destination that no other file would escape: it is full,
// read-only or not ours to write, its disk fails, or the network under it is gone.
bool destinationFault(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case EIO:
    case EACCES:
    case EPERM:
    case ENOTCONN:
    case ESTALE:
    case EHOSTDOWN:
    case ENODEV:
    case ENXIO:
        return true;
    default:
        return false;
    }
}

// A failure to make a target folder or to create or write the copy.
FileCopyResult targetFailure(int error)
{
    return {0, systemError(error), destinationFault(error)};
}

// A failure while moving the bytes, where reading the source may have failed
// as well as writing the copy: when the source still reads where the copy
// stopped, the destination failed.
FileCopyResult transferFailure(int from, const Transfer& transfer)
{
    char probe[4096];
    const bool sourceReads = ::pread(from, probe, sizeof probe, transfer.copied) >= 0;
    return {0, systemError(transfer.error), sourceReads && destinationFault(transfer.error)};
}

FileCopyResult stoppedCopy()
{
    FileCopyResult result;
    result.stopped = true;
    return result;
}

// Whether the source changed while it was read: its size or time moved, or
// the bytes read are not the size it had (a file the kernel sizes as empty,
// as in /proc, is read to its end and is not held to that).
bool changedWhileRead(int from, const struct stat& before, std::int64_t copied)
{
    struct stat after
    {
    };
    if (::fstat(from, &after) != 0)
        return true;
    return after.st_size != before.st_size || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
           after.st_mtim.tv_nsec != before.st_mtim.tv_nsec ||
           (before.st_size > 0 && copied != before.st_size);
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

// A target folder from an earlier run (`info` is its status): the owner gets
// back the right to write in it (its own bits may say otherwise, copied from a
// read-only source folder; they are put back when it is done), and leftovers
// of a killed run go.
void prepareExistingFolder(int fd, const struct stat& info, const QByteArray& native,
                           OwnTemporaries own)
{
    if (info.st_uid == ::geteuid() && (info.st_mode & 0300) != 0300)
        ::chmod(native.constData(), (info.st_mode & 07777) | 0700);
    removeStaleTemporaries(fd, own);
}

// Opens a target folder to be read, so that its leftovers are listed through
// the same descriptor; one that may not be read is still opened as a path.
int openTargetFolder(const QByteArray& native)
{
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES)
        return fd;
    return ::open(native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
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
    if (::stat(parentPath.constData(), &parent) != 0 || parent.st_uid != ::geteuid()) {
        errno = EACCES;
        return -1;
    }
    ::chmod(parentPath.constData(), (parent.st_mode & 07777) | 0700);
    return ::mkdir(native.constData(), 0777);
}

// Makes the folder `native` and every missing folder above it. 0, or the
// system's error number for the first folder that could not be made: a
// read-only or full destination says so here, not as a missing file later.
int makePath(const QByteArray& native)
{
    if (makeFolder(native) == 0 || errno == EEXIST)
        return 0;
    if (errno != ENOENT)
        return errno;
    QByteArray path = native;
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    if (slash <= 0)
        return ENOENT;
    if (const int error = makePath(path.left(slash)); error != 0)
        return error;
    return makeFolder(native) == 0 || errno == EEXIST ? 0 : errno;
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
    int fd = openTargetFolder(native);
    const bool made = fd < 0 && errno == ENOENT;
    if (made) {
        if (const int error = makePath(native); error != 0)
            return error;
        fd = openTargetFolder(native);
    }
    if (fd < 0)
        return errno;
    m_folderFd.reset(fd);
    m_folder = folder;
    if (made && !m_onlyChanged)
        return 0;
    struct stat info
    {
    };
    const bool known = ::fstat(fd, &info) == 0;
    if (known && !made)
        prepareExistingFolder(fd, info, native,
                              m_sharesFolders ? OwnTemporaries::Live : OwnTemporaries::Stale);
    // Times are as fine in every folder of one file system.
    if (m_onlyChanged && (!known || !m_grainKnown || info.st_dev != m_grainDevice)) {
        m_folderGrain = timeGrainOf(fd);
        m_grainKnown = known;
        m_grainDevice = info.st_dev;
    }
    return 0;
}

void FileCopier::prepareFolder(const QString& folder)
{
    const QByteArray native = nativeName(folder);
    const UniqueFd fd(openTargetFolder(native));
    struct stat info
    {
    };
    if (fd.valid() && ::fstat(fd.get(), &info) == 0)
        prepareExistingFolder(fd.get(), info, native, OwnTemporaries::Live);
}

int FileCopier::earlierFolderFd(const QString& folder)
{
    if (folder != m_earlierFolder) {
        m_earlierFolder = folder;
        m_earlierFolderFd.reset(
            ::open(nativeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    return m_earlierFolderFd.valid() ? m_earlierFolderFd.get() : -1;
}

int FileCopier::sourceFolderFd(const QString& folder)
{
    if (folder != m_sourceFolder || !m_sourceFolderFd.valid()) {
        m_sourceFolder.clear();
        m_sourceFolderFd.reset(
            ::open(nativeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!m_sourceFolderFd.valid())
            return -1;
        m_sourceFolder = folder;
    }
    return m_sourceFolderFd.get();
}

int FileCopier::openSource(const QString& source, int flags)
{
    // Files of one folder come one after the other: open them from the folder.
    const qsizetype slash = source.lastIndexOf(QLatin1Char('/'));
    const int folderFd =
        slash < 0 ? -1 : sourceFolderFd(slash == 0 ? QStringLiteral("/") : source.left(slash));
    if (folderFd < 0)
        return ::open(nativeName(source).constData(), flags);
    return ::openat(folderFd, nativeName(source.mid(slash + 1)).constData(), flags);
}

bool FileCopier::statSource(const QString& source, bool followLink, struct stat& info)
{
    const qsizetype slash = source.lastIndexOf(QLatin1Char('/'));
    const int folderFd =
        slash < 0 ? -1 : sourceFolderFd(slash == 0 ? QStringLiteral("/") : source.left(slash));
    const int flags = followLink ? 0 : AT_SYMLINK_NOFOLLOW;
    if (folderFd < 0)
        return ::fstatat(AT_FDCWD, nativeName(source).constData(), &info, flags) == 0;
    return ::fstatat(folderFd, nativeName(source.mid(slash + 1)).constData(), &info, flags) == 0;
}

namespace {

FileCopyResult unchangedCopy(bool linked)
{
    FileCopyResult result;
    result.unchanged = true;
    result.linked = linked;
    return result;
}

// Errors of a hard link that say the destination makes none at all (FAT, many
// shares) or none to that place.
bool linksRefused(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == EXDEV || error == ENOSYS ||
           error == EACCES;
}

} // namespace

std::optional<FileCopyResult> FileCopier::leftAlone(const QString& source, const QString& folder,
                                                    const QString& name, bool followLink,
                                                    const QString& earlierFolder)
{
    // Whatever fails here is met again, and said, by the copy itself.
    struct stat from
    {
    };
    if (!statSource(source, followLink, from) || !S_ISREG(from.st_mode))
        return std::nullopt;
    if (openFolder(folder) != 0)
        return std::nullopt;
    const QByteArray finalName = nativeName(name);
    struct stat there
    {
    };
    const bool targetExists =
        ::fstatat(m_folderFd.get(), finalName.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0;
    if (targetExists && sameStamp(from, there, m_folderGrain))
        return unchangedCopy(false);
    if (earlierFolder.isEmpty() || !m_linksWork)
        return std::nullopt;
    const int earlierFd = earlierFolderFd(earlierFolder);
    struct stat old
    {
    };
    if (earlierFd < 0 ||
        ::fstatat(earlierFd, finalName.constData(), &old, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameStamp(from, old, m_folderGrain))
        return std::nullopt;
    if (!linkEarlier(earlierFd, finalName, targetExists))
        return std::nullopt;
    return unchangedCopy(true);
}

bool FileCopier::linkEarlier(int earlierFd, const QByteArray& name, bool targetExists)
{
    const int dirFd = m_folderFd.get();
    if (!targetExists) {
        if (::linkat(earlierFd, name.constData(), dirFd, name.constData(), 0) == 0)
            return true;
        if (errno != EEXIST) {
            m_linksWork = m_linksWork && !linksRefused(errno);
            return false;
        }
    }
    // The old copy may itself be a link into yet another version: it is
    // replaced, never written to.
    const QByteArray tempName = nextTemporaryName();
    if (::linkat(earlierFd, name.constData(), dirFd, tempName.constData(), 0) != 0) {
        m_linksWork = m_linksWork && !linksRefused(errno);
        return false;
    }
    if (::renameat(dirFd, tempName.constData(), dirFd, name.constData()) != 0) {
        ::unlinkat(dirFd, tempName.constData(), 0);
        return false;
    }
    return true;
}

FileCopyResult FileCopier::copyBytes(int from, int to, const struct stat& info)
{
    const Transfer transfer =
        !m_chunkReport || m_chunkStep <= 0
            ? kernelCopy(from, to, info.st_size, kChunk, {})
            : kernelCopy(from, to, info.st_size, static_cast<size_t>(m_chunkStep), m_chunkReport);
    if (transfer.error == ECANCELED)
        return stoppedCopy();
    if (transfer.error != 0)
        return transferFailure(from, transfer);
    FileCopyResult result{transfer.copied, QString()};
    result.changed = changedWhileRead(from, info, transfer.copied);
    return result;
}

FileCopyResult FileCopier::copyFile(const QString& source, const QString& folder,
                                    const QString& name, bool followLink,
                                    const QString& earlierFolder)
{
    if (m_onlyChanged) {
        if (const auto kept = leftAlone(source, folder, name, followLink, earlierFolder))
            return *kept;
    }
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
    if (info.st_size > m_copiesUpTo) {
        FileCopyResult handedBack;
        handedBack.tooLarge = true;
        return handedBack;
    }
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
    if (!to.valid()) {
        FileCopyResult replacement = copyAside(from.get(), info, dirFd, finalName, true);
        replacement.replaced = replacement.ok();
        return replacement;
    }
    FileCopyResult result = copyBytes(from.get(), to.get(), info);
    if (result.ok())
        keepFileMetadata(to.get(), info, m_creationMask);
    if (result.ok() && ::close(to.release()) != 0)
        result = targetFailure(errno);
    if (!result.ok())
        ::unlinkat(dirFd, finalName.constData(), 0);
    return result;
}

FileCopyResult FileCopier::copyAside(int from, const struct stat& info, int dirFd,
                                     const QByteArray& finalName, bool replacing)
{
    const mode_t mode = permissionBits(info);
    QByteArray tempName; // set when the copy has a name while it is written
    UniqueFd to;
    const bool unnamed = m_unnamedFiles && !replacing;
    if (unnamed)
        to.reset(::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (!to.valid() && (!unnamed || tmpFileUnsupported(errno))) {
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
    const FileCopyResult copied = copyBytes(from, to.get(), info);
    if (!copied.ok())
        return fail(copied);
    keepFileMetadata(to.get(), info, m_creationMask);
    if (tempName.isEmpty()) {
        // A first copy takes its name at once; else it is named aside and
        // swapped in for the old copy.
        if (linkUnnamed(to.get(), dirFd, finalName.constData())) {
            if (::close(to.release()) == 0)
                return copied;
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
    return copied;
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
    struct stat there
    {
    };
    if (m_onlyChanged &&
        ::fstatat(dirFd, nativeName(name).constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameStamp(info, there, m_folderGrain))
        return unchangedCopy(false);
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

int FileCopier::syncFileSystem(const QString& folder)
{
    const UniqueFd fd(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return errno == ENOENT ? 0 : errno; // nothing was written there
    return ::syncfs(fd.get()) == 0 ? 0 : errno;
}

bool FileCopier::copyFolderMetadata(const QString& source, const QString& target)
{
    const QByteArray targetName = nativeName(target);
    struct stat kept
    {
    };
    if (::lstat(targetName.constData(), &kept) != 0 || !S_ISDIR(kept.st_mode))
        return false;
    struct stat info
    {
    };
    if (::stat(nativeName(source).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return true;
    // The sticky and group bits of a folder count too (a shared /tmp-like folder).
    const mode_t mode = info.st_mode & (S_ISGID | S_ISVTX | 0777);
    // A folder that has them already is not written: a run that copies nothing
    // leaves the destination as it was.
    if ((kept.st_mode & 07777) == mode && kept.st_mtim.tv_sec == info.st_mtim.tv_sec &&
        kept.st_mtim.tv_nsec == info.st_mtim.tv_nsec)
        return true;
    // Never through a link planted in the destination.
    const UniqueFd fd(
        ::open(targetName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.valid()) {
        ::fchmod(fd.get(), mode);
        const timespec times[2] = {info.st_atim, info.st_mtim};
        ::futimens(fd.get(), times);
    }
    return true;
}

} // namespace mirtavel
