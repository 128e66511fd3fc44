/*
 * Names the program's temporary files so that their writer's process id can be read back, and
 * removes those whose writer is gone. The two name makers build the names and isTemporaryName
 * parses them again. removeStaleTemporaries lists a folder, parses each name and unlinks only
 * leftovers. Archive temporaries carry a random suffix instead of a process id, so this cleanup
 * never removes them.
 */
#include "core/platform/StaleTemporaries.h"

#include "core/platform/UniqueFd.h"

#include <QRandomGenerator>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirtavel {

namespace {

constexpr char kPrefix[] = ".mvtmp-";
constexpr char kJobInfix[] = "job-";
constexpr char kArchiveMarker[] = ".mvzip-";
constexpr std::size_t kArchiveSuffix = 6;
constexpr qsizetype kLongestName = 255;

bool isLetterOrDigit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Reads a run of decimal digits; false when there is none or it is too long.
bool readNumber(const char*& at, long long& number)
{
    const char* start = at;
    number = 0;
    // At most 18 digits are read, so the number fits in long long; a run of 19 or more leaves a
    // digit at `at` and is refused.
    while (*at >= '0' && *at <= '9' && at - start < 18)
        number = number * 10 + (*at++ - '0');
    return at != start && !(*at >= '0' && *at <= '9');
}

bool processIsGone(pid_t pid, OwnTemporaries own)
{
    // This process is alive, so its own files count as leftovers only when the caller says it
    // writes none meanwhile.
    if (pid == ::getpid())
        return own == OwnTemporaries::Stale;
    // Signal 0 only probes: ESRCH means no such process, while any other failure, such as EPERM,
    // means it still runs.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

QByteArray nextTemporaryName()
{
    // Incremented before use, so the first name ends in "-1"; being atomic, no two threads get the
    // same number.
    static std::atomic<unsigned> counter{0};
    return kPrefix + QByteArray::number(::getpid()) + '-' + QByteArray::number(++counter);
}

QByteArray nextJobTemporaryName()
{
    static std::atomic<unsigned> counter{0};
    return kPrefix + QByteArray::number(::getpid()) + '-' + kJobInfix +
           QByteArray::number(++counter);
}

bool isTemporaryName(const char* name, pid_t* pid)
{
    if (std::strncmp(name, kPrefix, sizeof kPrefix - 1) != 0)
        return false;
    const char* at = name + sizeof kPrefix - 1;
    long long process = 0;
    long long number = 0;
    if (!readNumber(at, process) || *at++ != '-')
        return false;
    if (std::strncmp(at, kJobInfix, sizeof kJobInfix - 1) == 0)
        at += sizeof kJobInfix - 1;
    if (!readNumber(at, number) || *at != '\0')
        return false;
    if (process <= 0)
        return false;
    if (pid)
        *pid = static_cast<pid_t>(process);
    return true;
}

QByteArray archiveTemporaryName(const QByteArray& archiveName)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = archiveName;
    // Cut so that the whole name stays within 255 bytes: 255 - 1 - 7 - 6 = 241 bytes of archive
    // name, then the dot, the 7-byte marker and 6 random characters.
    name.truncate(kLongestName - 1 - qsizetype(sizeof kArchiveMarker - 1) -
                  qsizetype(kArchiveSuffix));
    name = '.' + name + kArchiveMarker;
    for (std::size_t i = 0; i < kArchiveSuffix; ++i)
        name.append(letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)]);
    return name;
}

bool isArchiveTemporaryName(const char* name)
{
    // ".", at least one character, the marker and the suffix.
    const std::size_t length = std::strlen(name);
    const std::size_t tail = sizeof kArchiveMarker - 1 + kArchiveSuffix;
    if (name[0] != '.' || length < 2 + tail)
        return false;
    const char* marker = name + length - tail;
    if (std::strncmp(marker, kArchiveMarker, sizeof kArchiveMarker - 1) != 0)
        return false;
    const char* suffix = marker + sizeof kArchiveMarker - 1;
    for (std::size_t i = 0; i < kArchiveSuffix; ++i) {
        if (!isLetterOrDigit(suffix[i]))
            return false;
    }
    return true;
}

int removeStaleTemporaries(int folderFd, OwnTemporaries own)
{
    // Listed through `folderFd` itself when it was opened to be read (one
    // open less per folder), else through a descriptor opened for it.
    UniqueFd opened;
    int listFd = folderFd;
    // lseek fails on an O_PATH descriptor, which cannot be listed, so a readable one is opened
    // instead; on success the seek also rewinds, so the listing starts at the first entry.
    if (::lseek(folderFd, 0, SEEK_SET) != 0) {
        opened.reset(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!opened.valid())
            return 0;
        listFd = opened.get();
    }
    int removed = 0;
    const uid_t me = ::geteuid();
    alignas(dirent64) char listing[32 * 1024];
    for (;;) {
        // Returns 0 at the end of the folder; an error also ends the listing, with the count so
        // far.
        const ssize_t length = ::getdents64(listFd, listing, sizeof listing);
        if (length <= 0)
            return removed;
        for (ssize_t at = 0; at < length;) {
            const auto* entry = reinterpret_cast<const dirent64*>(listing + at);
            at += entry->d_reclen;
            pid_t pid = 0;
            if (entry->d_name[0] != '.' || !isTemporaryName(entry->d_name, &pid))
                continue;
            struct stat info
            {
            };
            // AT_SYMLINK_NOFOLLOW judges a link by itself, so its target is never examined or
            // removed.
            if (::fstatat(listFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            const bool fileOrLink = S_ISREG(info.st_mode) || S_ISLNK(info.st_mode);
            if (!fileOrLink || info.st_uid != me || !processIsGone(pid, own))
                continue;
            if (::unlinkat(listFd, entry->d_name, 0) == 0)
                ++removed;
        }
    }
}

} // namespace mirtavel
