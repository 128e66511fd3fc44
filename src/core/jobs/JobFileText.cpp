/*
 * Reads a job file's bytes defensively and records which file it read, so that later code can tell
 * whether the path now names a different or changed file. readJobFileText opens the file without
 * blocking and refuses anything but a regular file within kJobFileSizeLimit. It reads in a loop
 * that stops at end of file, or with an error once the limit is passed. The FileIdentity it stores
 * comes from the fstat taken before the read. identityOf and identityOfOpen give the same identity
 * for a path or an open descriptor, and changedJustNow judges it by its modification time.
 */
#include "core/jobs/JobFileText.h"

#include "core/platform/SystemError.h"
#include "core/platform/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirtavel {

namespace {

FileIdentity identityFrom(const struct stat& info)
{
    // The modification time is kept in nanoseconds: 5 s and 250 ns gives 5'000'000'250.
    return {info.st_dev, info.st_ino, static_cast<std::int64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

QString kindName(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a plain file");
}

} // namespace

FileIdentity identityOfOpen(int fd)
{
    struct stat info
    {
    };
    // A failed stat gives the default identity, whose size of -1 marks "nothing there".
    if (::fstat(fd, &info) != 0)
        return {};
    return identityFrom(info);
}

FileIdentity identityOf(const QByteArray& nativePath)
{
    struct stat info
    {
    };
    if (::stat(nativePath.constData(), &info) != 0)
        return {};
    return identityFrom(info);
}

bool changedJustNow(const FileIdentity& file, const QDateTime& now)
{
    // A failed stat is never "just now".
    if (file.size < 0)
        return false;
    const qint64 age = now.toMSecsSinceEpoch() - file.modifiedNs / 1'000'000;
    // The window is open on both sides of now. A file modified 1500 ms before now counts, but 2500
    // ms before does not, and neither does a time more than 2000 ms ahead.
    return age > -kJobFileSettleMs && age < kJobFileSettleMs;
}

JobFileText readJobFileText(const QByteArray& nativePath)
{
    JobFileText text;
    // Non-blocking, so that a pipe or a device answers at once instead of
    // holding the program; only a regular file is read.
    const UniqueFd fd(::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) {
        const int error = errno;
        struct stat link
        {
        };
        // ENOENT with a successful lstat means a link whose target is gone. That is reported as an
        // error, not as a missing file.
        if (error != ENOENT)
            text.error = systemError(error);
        else if (::lstat(nativePath.constData(), &link) == 0)
            text.error = QStringLiteral("a link to a file that does not exist");
        else
            text.missing = true;
        return text;
    }
    struct stat info
    {
    };
    if (::fstat(fd.get(), &info) != 0) {
        text.error = systemError(errno);
        return text;
    }
    // Checked on the open descriptor, so the file tested is the file read.
    if (!S_ISREG(info.st_mode)) {
        text.error = QStringLiteral("%1, not a job file").arg(kindName(info.st_mode));
        return text;
    }
    const QString tooLarge =
        QStringLiteral("larger than %1 KiB, not a job file").arg(kJobFileSizeLimit / 1024);
    if (info.st_size > kJobFileSizeLimit) {
        text.error = tooLarge;
        return text;
    }
    // The file may grow while it is read: never read past the limit.
    text.bytes.resize(static_cast<qsizetype>(info.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == text.bytes.size()) {
            if (filled > kJobFileSizeLimit) {
                text.bytes.clear();
                text.error = tooLarge;
                return text;
            }
            // Growth is capped at one byte past the limit, so a file over the limit fills the
            // buffer and is rejected on the next pass.
            text.bytes.resize(std::min<qsizetype>(filled * 2 + 4096, kJobFileSizeLimit + 1));
        }
        const ssize_t n = ::read(fd.get(), text.bytes.data() + filled,
                                 static_cast<size_t>(text.bytes.size() - filled));
        if (n == 0)
            break;
        if (n < 0) {
            // A read interrupted by a signal is retried.
            if (errno == EINTR)
                continue;
            text.bytes.clear();
            text.error = systemError(errno);
            return text;
        }
        filled += n;
    }
    // Drops the unused spare bytes.
    text.bytes.truncate(filled);
    // As it was before the read: a change made while reading shows as a change.
    text.identity = identityFrom(info);
    return text;
}

} // namespace mirtavel
