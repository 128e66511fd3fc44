#include "core/engines/copy/ChangedFile.h"

#include "core/platform/NativeName.h"
#include "core/platform/UniqueFd.h"

#include <array>
#include <cstdint>
#include <fcntl.h>
#include <sys/statfs.h>

namespace mirtavel {

namespace {

// f_type of the file systems that keep times to 2 s.
constexpr unsigned long kMsdosMagic = 0x4d44;
constexpr unsigned long kExfatMagic = 0x2011BAB0;

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr std::int64_t kTwoSeconds = 2 * kNanosecondsPerSecond;

std::int64_t nanoseconds(const timespec& time)
{
    return std::int64_t{time.tv_sec} * kNanosecondsPerSecond + time.tv_nsec;
}

// `time` rounded down to a multiple of `unit`.
std::int64_t roundedDown(std::int64_t time, std::int64_t unit)
{
    const std::int64_t rest = time % unit;
    return time - (rest < 0 ? rest + unit : rest);
}

bool sameKind(const struct stat& a, const struct stat& b)
{
    return (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

} // namespace

TimeGrain timeGrainOf(int folderFd)
{
    struct statfs info
    {
    };
    if (::fstatfs(folderFd, &info) != 0)
        return TimeGrain::Fine;
    const auto type = static_cast<unsigned long>(info.f_type);
    return type == kMsdosMagic || type == kExfatMagic ? TimeGrain::TwoSeconds : TimeGrain::Fine;
}

bool sameStamp(const struct stat& source, const struct stat& copy, TimeGrain grain)
{
    if (!sameKind(source, copy) || source.st_size != copy.st_size)
        return false;
    const std::int64_t from = nanoseconds(source.st_mtim);
    const std::int64_t kept = nanoseconds(copy.st_mtim);
    if (grain == TimeGrain::TwoSeconds)
        return from - kept < kTwoSeconds && kept - from < kTwoSeconds;
    if (from == kept)
        return true;
    constexpr std::array<std::int64_t, 3> kCoarserUnits{100, 1000, kNanosecondsPerSecond};
    for (const std::int64_t unit : kCoarserUnits) {
        if (kept == roundedDown(from, unit))
            return true;
    }
    return false;
}

CopyNeed copyNeedOf(const QString& source, bool isLink, const QString& folder, const QString& name,
                    const QString& earlierFolder)
{
    struct stat from
    {
    };
    const QByteArray sourceName = nativeName(source);
    if ((isLink ? ::lstat(sourceName.constData(), &from) : ::stat(sourceName.constData(), &from)) !=
        0)
        return CopyNeed::Copy;
    const QByteArray leaf = nativeName(name);
    // A missing target folder is made by the copy: its files are all missing.
    const UniqueFd folderFd(
        ::open(nativeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat there
    {
    };
    if (folderFd.valid() &&
        ::fstatat(folderFd.get(), leaf.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameStamp(from, there, timeGrainOf(folderFd.get())))
        return CopyNeed::Unchanged;
    if (earlierFolder.isEmpty() || !S_ISREG(from.st_mode))
        return CopyNeed::Copy;
    const UniqueFd earlierFd(
        ::open(nativeName(earlierFolder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat old
    {
    };
    if (!earlierFd.valid() ||
        ::fstatat(earlierFd.get(), leaf.constData(), &old, AT_SYMLINK_NOFOLLOW) != 0)
        return CopyNeed::Copy;
    const TimeGrain grain = timeGrainOf(folderFd.valid() ? folderFd.get() : earlierFd.get());
    return sameStamp(from, old, grain) ? CopyNeed::Link : CopyNeed::Copy;
}

} // namespace mirtavel
