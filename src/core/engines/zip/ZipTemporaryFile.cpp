/*
 * Writes a new archive into a freshly named file in the target's folder, collecting small appends
 * in a buffer, and puts it in place only on commit, by renaming it over the target and syncing the
 * folder; remove, a new create or destruction unlinks a file not yet committed. Each live
 * temporary holds an exclusive flock, which lets removeLeftoverTemporaries tell abandoned ones,
 * owned by this user and empty or shaped like an archive, from files another writer still holds.
 */
#include "core/engines/zip/ZipTemporaryFile.h"

#include "core/platform/StaleTemporaries.h"
#include "core/platform/WriteAll.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirtavel {

namespace {

// Appends collect here up to 1 MiB before one write; an append this large or larger goes straight
// to the file.
constexpr qsizetype kBufferSize = 1 << 20;

// Ours, and abandoned: a regular file of this user that no writer locks,
// empty or beginning as an archive does.
bool isAbandoned(int fd)
{
    struct stat sb
    {
    };
    if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode) || sb.st_uid != ::geteuid())
        return false;
    // A live writer keeps LOCK_EX from create on, so a failed non-blocking lock means the file is
    // in use; on success the lock stays on fd until the caller closes it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    if (sb.st_size == 0)
        return true;
    char head[4] = {};
    // Only files starting with a local header signature, or the end record an empty archive starts
    // with, are taken; other files whose names match are left alone.
    return ::pread(fd, head, 4, 0) == 4 &&
           (std::memcmp(head, "PK\3\4", 4) == 0 || std::memcmp(head, "PK\5\6", 4) == 0);
}

} // namespace

ZipTemporaryFile::~ZipTemporaryFile()
{
    remove();
}

int ZipTemporaryFile::create(const QString& archivePath)
{
    remove();
    const QFileInfo info(archivePath);
    m_target = QFile::encodeName(archivePath);
    const QByteArray folder = QFile::encodeName(info.absolutePath()) + '/';
    const QByteArray name = QFile::encodeName(info.fileName());
    // Up to 100 names are tried; only EEXIST moves on to the next name, and any other errno ends
    // create.
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_path = folder + archiveTemporaryName(name);
        m_fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            break;
        if (errno != EEXIST)
            return errno;
    }
    // Every one of the 100 names already existed.
    if (m_fd < 0)
        return EEXIST;
    ::flock(m_fd, LOCK_EX); // tells the leftover sweep that this one is alive
    m_buffer.reserve(kBufferSize);
    m_size = 0;
    return 0;
}

int ZipTemporaryFile::flush()
{
    const int error = writeAll(m_fd, m_buffer.constData(), std::size_t(m_buffer.size()));
    m_buffer.clear();
    return error;
}

int ZipTemporaryFile::append(const QByteArray& bytes)
{
    // m_size counts each byte handed in, buffered or written, so it is the file's length as the
    // writer sees it.
    m_size += bytes.size();
    if (m_buffer.size() + bytes.size() <= kBufferSize) {
        m_buffer += bytes;
        return 0;
    }
    if (const int error = flush())
        return error;
    // The buffer is empty after the flush: a 3 MiB chunk is written directly, while a 200 KiB one
    // starts a new buffer.
    if (bytes.size() >= kBufferSize)
        return writeAll(m_fd, bytes.constData(), std::size_t(bytes.size()));
    m_buffer += bytes;
    return 0;
}

int ZipTemporaryFile::overwrite(std::int64_t offset, const QByteArray& bytes)
{
    // Bytes still in the buffer must reach the file first, or a patch to data written moments ago
    // could land before it and then be covered when the buffer is flushed.
    if (const int error = flush())
        return error;
    return writeAllAt(m_fd, bytes.constData(), std::size_t(bytes.size()), off_t(offset));
}

int ZipTemporaryFile::truncate(std::int64_t offset)
{
    if (const int error = flush())
        return error;
    // ftruncate leaves the write position where it was, so it is moved back too, making later
    // appends continue at offset rather than past a hole.
    if (::ftruncate(m_fd, off_t(offset)) != 0 || ::lseek(m_fd, off_t(offset), SEEK_SET) < 0)
        return errno;
    m_size = offset;
    return 0;
}

int ZipTemporaryFile::sync()
{
    if (const int error = flush())
        return error;
    return ::fsync(m_fd) == 0 ? 0 : errno;
}

int ZipTemporaryFile::commit()
{
    // The temporary sits in the target's folder, so rename replaces the target in one step; on
    // failure m_fd stays open and remove() later unlinks the temporary.
    if (::rename(m_path.constData(), m_target.constData()) != 0)
        return errno;
    ::close(m_fd);
    m_fd = -1;
    // The rename itself must reach the disk before the run says it is done.
    const int folder =
        ::open(QFile::encodeName(QFileInfo(QFile::decodeName(m_target)).absolutePath()).constData(),
               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return 0;
}

void ZipTemporaryFile::remove()
{
    // After commit m_fd is -1, so the renamed archive is never unlinked here.
    if (m_fd < 0)
        return;
    ::unlink(m_path.constData());
    ::close(m_fd);
    m_fd = -1;
    m_buffer.clear();
}

void removeLeftoverTemporaries(const QString& folder)
{
    DIR* listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing)
        return;
    const int folderFd = ::dirfd(listing);
    while (const dirent* item = ::readdir(listing)) {
        if (!isArchiveTemporaryName(item->d_name))
            continue;
        // Links are not followed and a fifo cannot block the open; an entry that fails to open is
        // skipped.
        const int fd =
            ::openat(folderFd, item->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (isAbandoned(fd))
            ::unlinkat(folderFd, item->d_name, 0);
        ::close(fd);
    }
    ::closedir(listing);
}

} // namespace mirtavel
