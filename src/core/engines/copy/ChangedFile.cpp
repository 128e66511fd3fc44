#include "core/engines/copy/ChangedFile.h"

#include "core/engines/copy/CopyMetadata.h"
#include "core/platform/MountTable.h"
#include "core/platform/StaleTemporaries.h"
#include "core/platform/UniqueFd.h"

#include <array>
#include <cstdint>
#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace mirtavel {

namespace {

// f_type of the file systems that keep times to 2 s, and of FUSE.
constexpr unsigned long kMsdosMagic = 0x4d44;
constexpr unsigned long kExfatMagic = 0x2011BAB0;
constexpr unsigned long kFuseMagic = 0x65735546;

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr std::int64_t kTwoSeconds = 2 * kNanosecondsPerSecond;

// The time and bits a probe sets: an odd second with a fraction, and bits
// that no new file gets by itself.
constexpr timespec kProbeTime{1'234'567'891, 123'456'789};
constexpr mode_t kProbeCreated = 0600;
constexpr mode_t kProbeChanged = 0640;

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

constexpr StampRules kFat{TimeGrain::TwoSeconds, false};

// The type the mount table gives the file system `device`; empty when unknown.
QString mountedType(dev_t device)
{
    for (const MountPoint& mount : SystemMountTable().mounts()) {
        if (mount.device == device)
            return mount.fileSystem;
    }
    return QString();
}

} // namespace

StampRules guessStampRules(int folderFd)
{
    struct statfs info
    {
    };
    if (::fstatfs(folderFd, &info) != 0)
        return {};
    const auto type = static_cast<unsigned long>(info.f_type);
    if (type == kMsdosMagic || type == kExfatMagic)
        return kFat;
    if (type != kFuseMagic)
        return {};
    struct stat folder
    {
    };
    if (::fstat(folderFd, &folder) != 0)
        return {};
    // fuse.fusefat, fuse.exfat: the kernel only knows them as FUSE.
    return mountedType(folder.st_dev).contains(QLatin1String("fat")) ? kFat : StampRules{};
}

StampRules tryStampRules(int folderFd)
{
    struct stat folder
    {
    };
    if (::fstat(folderFd, &folder) != 0)
        return guessStampRules(folderFd);
    const QByteArray name = nextTemporaryName();
    const UniqueFd probe(::openat(folderFd, name.constData(),
                                  O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, kProbeCreated));
    if (!probe.valid())
        return guessStampRules(folderFd);
    const timespec times[2] = {kProbeTime, kProbeTime};
    ::futimens(probe.get(), times);
    ::fchmod(probe.get(), kProbeChanged);
    struct stat kept
    {
    };
    const bool read = ::fstat(probe.get(), &kept) == 0;
    ::unlinkat(folderFd, name.constData(), 0);
    // The probe is no change of the folder's.
    const timespec folderTimes[2] = {folder.st_atim, folder.st_mtim};
    changeTimes(folderFd, folderTimes);
    if (!read)
        return guessStampRules(folderFd);
    StampRules rules;
    // A time that lost its odd second is kept to 2 seconds.
    if (kept.st_mtim.tv_sec != kProbeTime.tv_sec)
        rules.grain = TimeGrain::TwoSeconds;
    rules.modes = (kept.st_mode & 0777) == kProbeChanged;
    return rules;
}

StampRules StampRulesCache::of(int folderFd, dev_t device, bool mayWrite)
{
    const std::lock_guard lock(m_mutex);
    if (const auto known = m_rules.find(device); known != m_rules.end())
        return known->second;
    const StampRules rules = mayWrite ? tryStampRules(folderFd) : guessStampRules(folderFd);
    m_rules.emplace(device, rules);
    return rules;
}

void StampRulesCache::assume(dev_t device, StampRules rules)
{
    const std::lock_guard lock(m_mutex);
    m_rules[device] = rules;
}

bool sameStamp(const struct stat& source, const struct stat& copy, StampRules rules)
{
    if (!sameKind(source, copy) || source.st_size != copy.st_size)
        return false;
    if (rules.modes && (source.st_mode & 0777) != (copy.st_mode & 0777))
        return false;
    const std::int64_t from = nanoseconds(source.st_mtim);
    const std::int64_t kept = nanoseconds(copy.st_mtim);
    if (rules.grain == TimeGrain::TwoSeconds)
        return from - kept < kTwoSeconds && kept - from < kTwoSeconds;
    if (from == kept)
        return true;
    constexpr std::array<std::int64_t, 4> kCoarserUnits{100, 1000, 10'000'000,
                                                        kNanosecondsPerSecond};
    for (const std::int64_t unit : kCoarserUnits) {
        if (kept == roundedDown(from, unit))
            return true;
    }
    return false;
}

} // namespace mirtavel
