#include "core/jobs/JobFileUpdate.h"

#include "core/platform/FolderLock.h"
#include "core/platform/StaleTemporaries.h"
#include "core/platform/SystemError.h"
#include "core/platform/UniqueFd.h"
#include "core/platform/WriteAll.h"

#include <QThread>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirtavel {

namespace {

constexpr int kWaits = 40;
constexpr unsigned long kWaitMilliseconds = 25;
// A writer that keeps changing the file is given this many new starts.
constexpr int kRestarts = 100;

enum class Swap
{
    Done,
    Changed, // the file changed since it was read: start again
    Failed,
};

// The file a link names, so that the link stays a link.
QByteArray resolved(const QByteArray& path)
{
    struct stat info
    {
    };
    if (::lstat(path.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char target[PATH_MAX];
    if (!::realpath(path.constData(), target))
        return path;
    return QByteArray(target);
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : path.left(slash);
}

QByteArray temporaryBeside(const QByteArray& path)
{
    return folderOf(path) + '/' + nextJobTemporaryName();
}

// The temporaries that killed writers left beside the file go before a new
// one is written: they may hold an archive password.
void removeLeftovers(const QByteArray& path)
{
    const UniqueFd folder(::open(folderOf(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid())
        removeStaleTemporaries(folder.get(), OwnTemporaries::Live);
}

bool exchangeUnsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

ino_t inodeOf(const QByteArray& path)
{
    struct stat info
    {
    };
    return ::lstat(path.constData(), &info) == 0 ? info.st_ino : 0;
}

// Whether the file at `path` is still the one read as `base`, content and all.
bool isUnchanged(const QByteArray& path, const JobFileText& base)
{
    const JobFileText now = readJobFileText(path);
    return now.read() && now.identity == base.identity && now.bytes == base.bytes;
}

// Swaps the new text in for the file read as `base`.
Swap swapIn(const QByteArray& target, const JobFileText& base, const QByteArray& bytes,
            QString& error)
{
    const QByteArray temp = temporaryBeside(target);
    ino_t ours = 0;
    {
        UniqueFd fd(::open(temp.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600));
        if (!fd.valid()) {
            error = systemError(errno);
            return Swap::Failed;
        }
        struct stat info
        {
        };
        const bool ok = writeAll(fd.get(), bytes.constData(), size_t(bytes.size())) == 0 &&
                        ::fsync(fd.get()) == 0 && ::fstat(fd.get(), &info) == 0 &&
                        ::close(fd.release()) == 0;
        if (!ok) {
            error = systemError(errno);
            ::unlink(temp.constData());
            return Swap::Failed;
        }
        ours = info.st_ino;
    }
    const auto giveUp = [&](Swap swap) {
        ::unlink(temp.constData());
        return swap;
    };

    if (base.missing) {
        if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(),
                        RENAME_NOREPLACE) == 0)
            return Swap::Done;
        if (errno == EEXIST)
            return giveUp(Swap::Changed);
        if (!exchangeUnsupported(errno) || ::link(temp.constData(), target.constData()) != 0) {
            const bool exists = errno == EEXIST;
            error = systemError(errno);
            return giveUp(exists ? Swap::Changed : Swap::Failed);
        }
        return giveUp(Swap::Done);
    }

    // Content too: a save of the same size within one clock tick keeps the times.
    if (!isUnchanged(target, base))
        return giveUp(Swap::Changed);
    if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) !=
        0) {
        if (errno == ENOENT)
            return giveUp(Swap::Changed);
        if (!exchangeUnsupported(errno)) {
            error = systemError(errno);
            return giveUp(Swap::Failed);
        }
        // No swap on this file system: the check above has to do.
        if (::rename(temp.constData(), target.constData()) != 0) {
            error = systemError(errno);
            return giveUp(Swap::Failed);
        }
        return Swap::Done;
    }
    // What was swapped out now lies under the temporary name.
    if (isUnchanged(temp, base))
        return giveUp(Swap::Done);
    // A save came in since the read: put it back and build on it.
    if (::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE) ==
            0 &&
        inodeOf(temp) != ours) {
        // Yet another save replaced ours meanwhile; the newest goes back in.
        ::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, target.constData(), RENAME_EXCHANGE);
    }
    return giveUp(Swap::Changed);
}

enum class Step
{
    Finished,
    Wait,
    Again,
};

} // namespace

QString jobFilesLockName()
{
    // Hidden, so that it is never listed as a job.
    return QStringLiteral(".mirtavel-jobs.lock");
}

JobFileUpdate updateJobFile(const QString& folder, const QByteArray& nativePath,
                            const JobFileEditor& edit)
{
    const QByteArray target = resolved(nativePath);
    JobFileUpdate result;
    int waits = 0;
    int restarts = 0;
    for (;;) {
        const auto attempt = [&]() -> Step {
            const FolderLock lock(folder, jobFilesLockName(), FolderLock::Wait::Yes);
            if (!lock.held()) {
                result.error = QStringLiteral("cannot lock the job files: ") + lock.error();
                return Step::Finished;
            }
            removeLeftovers(target);
            const JobFileText now = readJobFileText(target);
            const bool lastChance = waits + 1 >= kWaits || restarts >= kRestarts;
            JobFileEdit answer = edit(now, lastChance);
            switch (answer.verdict) {
            case JobFileEdit::Verdict::Nothing:
                return Step::Finished;
            case JobFileEdit::Verdict::LeaveAlone:
                result.error = answer.reason;
                return Step::Finished;
            case JobFileEdit::Verdict::Wait:
                if (lastChance) {
                    result.error = answer.reason;
                    return Step::Finished;
                }
                return Step::Wait;
            case JobFileEdit::Verdict::Write:
                break;
            }
            QString error;
            switch (swapIn(target, now, answer.bytes, error)) {
            case Swap::Done:
                result.written = true;
                return Step::Finished;
            case Swap::Failed:
                result.error = error;
                return Step::Finished;
            case Swap::Changed:
                if (++restarts > kRestarts) {
                    result.error = QStringLiteral("the file keeps changing");
                    return Step::Finished;
                }
                return Step::Again;
            }
            return Step::Finished;
        };
        switch (attempt()) {
        case Step::Finished:
            return result;
        case Step::Wait:
            ++waits;
            QThread::msleep(kWaitMilliseconds);
            break;
        case Step::Again:
            break;
        }
    }
}

} // namespace mirtavel
