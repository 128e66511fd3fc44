#include "core/engines/copy/FileCopy.h"

#include "core/engines/copy/CopyMetadata.h"
#include "core/engines/copy/KernelCopy.h"
#include "core/platform/NativeName.h"
#include "core/platform/StaleTemporaries.h"
#include "core/platform/SystemError.h"

#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirtavel {

namespace {

constexpr size_t kChunk = size_t{1} << 30;

// Errors of the destination that no other file would escape: it is full,
// read-only, its disk fails, or the network under it is gone. A folder that
// refuses writing is not among them: it is one folder (see atRoot).
bool destinationFault(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case EIO:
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

// A failure to make a target folder or to create or write the copy; one in
// the destination's root itself is the destination's.
FileCopyResult targetFailure(int error, bool atRoot = false)
{
    return {0, systemError(error), atRoot || destinationFault(error)};
}

FileCopyResult folderFailure(const TargetFolders::Opened& folder)
{
    return targetFailure(folder.error, folder.atRoot);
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

FileCopier::~FileCopier()
{
    for (const Waiting& waiting : m_waiting)
        ::unlinkat(waiting.dirFd, waiting.tempName.constData(), 0);
}

void FileCopier::setPlace(const CopyPlace& place)
{
    m_place = place;
    m_rules.reset();
    m_folders.setRoot(place.rootFd);
    m_earlierFolders.setRoot(place.earlierRootFd);
}

void FileCopier::setSharesFolders(bool on)
{
    m_folders.setOwnTemporaries(on ? OwnTemporaries::Live : OwnTemporaries::Stale);
}

TargetFolders::Opened FileCopier::openFolder(const QString& folder, bool make)
{
    return m_folders.open(folder, make);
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

int FileCopier::takeName(int dirFd, const QByteArray& tempName, const QByteArray& name)
{
    if (::renameat(dirFd, tempName.constData(), dirFd, name.constData()) == 0)
        return 0;
    if (errno != EISDIR && errno != ENOTEMPTY && errno != EEXIST)
        return errno;
    // A folder where the copy belongs (its source was a folder once) goes.
    if (const int error = removeTree(dirFd, name); error != 0)
        return error;
    return ::renameat(dirFd, tempName.constData(), dirFd, name.constData()) == 0 ? 0 : errno;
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
                                    const QString& name, bool followLink)
{
    Q_ASSERT(m_owner.isCurrent());
    return copy(source, folder, name, followLink);
}

std::vector<FileCopyResult> FileCopier::copyFiles(const QString& folder,
                                                  const std::vector<Item>& files)
{
    Q_ASSERT(m_owner.isCurrent());
    std::vector<FileCopyResult> results;
    results.reserve(files.size());
    m_holdsNames = true;
    for (const Item& file : files) {
        m_resultIndex = results.size();
        results.push_back(copy(file.path, folder, file.name, false));
    }
    m_holdsNames = false;
    nameWaiting(&results);
    return results;
}

FileCopyResult FileCopier::copy(const QString& source, const QString& folder, const QString& name,
                                bool followLink)
{
    if (m_onlyChanged) {
        if (const auto kept = leftAlone(source, folder, name, followLink))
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
    const TargetFolders::Opened target = openFolder(folder);
    if (target.fd < 0)
        return folderFailure(target);

    const int dirFd = target.fd;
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
        return copyAside(from.get(), info, dirFd, finalName, true);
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
    FileCopyResult copied = copyBytes(from, to.get(), info);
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
        replacing = true;
        tempName = nextTemporaryName();
        if (!linkUnnamed(to.get(), dirFd, tempName.constData())) {
            const int error = errno;
            tempName.clear();
            return fail(targetFailure(error));
        }
    }
    copied.replaced = replacing;
    // A copy that replaces one is on the medium before it takes its place: a
    // file system that does not order a rename after the data it names could
    // otherwise leave an empty file where a good copy was.
    if (replacing && m_holdsNames) {
        ::sync_file_range(to.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
        m_waiting.push_back({std::move(to), dirFd, tempName, finalName, m_resultIndex});
        return copied;
    }
    if (replacing && ::fdatasync(to.get()) != 0)
        return fail(targetFailure(errno));
    if (::close(to.release()) != 0)
        return fail(targetFailure(errno));
    if (const int error = takeName(dirFd, tempName, finalName); error != 0)
        return fail(targetFailure(error));
    return copied;
}

void FileCopier::nameWaiting(std::vector<FileCopyResult>* results)
{
    if (m_waiting.empty())
        return;
    // Each copy's bytes went on their way to the disk as it was written: they
    // are waited for, then one flush of the last copy commits what names them
    // all (the journal commits in order) and empties the disk's cache, instead
    // of one flush a copy.
    std::vector<int> errors(m_waiting.size(), 0);
    constexpr unsigned kWaitWritten =
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    for (std::size_t i = 0; i + 1 < m_waiting.size(); ++i) {
        if (::sync_file_range(m_waiting[i].fd.get(), 0, 0, kWaitWritten) != 0)
            errors[i] = errno;
    }
    if (::fdatasync(m_waiting.back().fd.get()) != 0)
        std::fill(errors.begin(), errors.end(), errno);
    for (std::size_t i = 0; i < m_waiting.size(); ++i) {
        Waiting& waiting = m_waiting[i];
        int error = errors[i];
        if (::close(waiting.fd.release()) != 0 && error == 0)
            error = errno;
        if (error == 0)
            error = takeName(waiting.dirFd, waiting.tempName, waiting.finalName);
        if (error == 0)
            continue;
        ::unlinkat(waiting.dirFd, waiting.tempName.constData(), 0);
        (*results)[waiting.result] = targetFailure(error);
    }
    m_waiting.clear();
}

FileCopyResult FileCopier::makeTargetFolder(const QString& folder)
{
    Q_ASSERT(m_owner.isCurrent());
    if (const TargetFolders::Opened target = openFolder(folder); target.fd < 0)
        return folderFailure(target);
    return {};
}

void FileCopier::keepFolder(const QString& source, const QString& folder)
{
    Q_ASSERT(m_owner.isCurrent());
    struct stat info
    {
    };
    if (::stat(nativeName(source).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    // Its copies, if any, readied it.
    if (const TargetFolders::Opened target = m_folders.open(folder, false, false); target.fd >= 0)
        keepFolderMetadata(target.fd, info);
}

FileCopyResult FileCopier::copyLink(const QString& source, const QString& folder,
                                    const QString& name)
{
    Q_ASSERT(m_owner.isCurrent());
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
    const TargetFolders::Opened opened = openFolder(folder);
    if (opened.fd < 0)
        return folderFailure(opened);
    const int dirFd = opened.fd;
    const QByteArray finalName = nativeName(name);
    struct stat there
    {
    };
    if (m_onlyChanged &&
        ::fstatat(dirFd, finalName.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameStamp(info, there, rulesOf(opened))) {
        FileCopyResult kept;
        kept.unchanged = true;
        return kept;
    }
    const QByteArray tempName = nextTemporaryName();
    if (::symlinkat(target.data(), dirFd, tempName.constData()) != 0)
        return targetFailure(errno);
    const timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(dirFd, tempName.constData(), times, AT_SYMLINK_NOFOLLOW);
    if (const int error = takeName(dirFd, tempName, finalName); error != 0) {
        ::unlinkat(dirFd, tempName.constData(), 0);
        return targetFailure(error);
    }
    return {length, QString()};
}

} // namespace mirtavel
