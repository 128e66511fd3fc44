#pragma once

#include <QString>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>

namespace mirtavel {

// A copy of only what changed leaves a copy alone while it holds the size,
// modification time and (where the destination keeps them) permission bits of
// its source: copying a file again would give the same copy.

// How finely the file system of a destination keeps modification times.
enum class TimeGrain
{
    Fine,       // to the nanosecond, or rounded down to a coarser unit
    TwoSeconds, // FAT
};

// What a destination's file system keeps of a copy's stamp.
struct StampRules
{
    TimeGrain grain = TimeGrain::Fine;
    bool modes = true; // Unix permission bits (not on FAT and many shares)

    bool operator==(const StampRules&) const = default;
};

// The rules of the file system holding the folder open as `folderFd` (writable),
// found by trying: a temporary file is given a time of an odd second and other
// bits, read back and removed, and the folder's times are put back. Where no
// file can be made there, they are guessed (see guessStampRules).
StampRules tryStampRules(int folderFd);

// The same guessed without writing anything, from the kind of file system:
// FAT and exFAT (also through FUSE) keep 2 seconds and no bits.
StampRules guessStampRules(int folderFd);

// The rules of each file system a copy meets, found once for each and shared
// by the threads that copy side by side.
class StampRulesCache
{
public:
    // Of the file system `device`, which holds the folder open as `folderFd`:
    // tried there when `mayWrite`, else guessed.
    StampRules of(int folderFd, dev_t device, bool mayWrite);
    // Rules that the file system of `device` is taken to have (a seam for tests).
    void assume(dev_t device, StampRules rules);

private:
    std::mutex m_mutex;
    std::unordered_map<dev_t, StampRules> m_rules;
};

// Whether `copy` still holds the file `source` describes: the same kind, size
// and modification time as the destination keeps times (a destination that
// keeps whole seconds, 10 ms, microseconds or 100 ns rounds the source's time
// down to them), and the same permission bits where it keeps them.
bool sameStamp(const struct stat& source, const struct stat& copy, StampRules rules);

// What a copy of only what changed does with one file.
enum class CopyNeed
{
    Copy,      // the target is missing or differs: the file is copied
    Unchanged, // the target holds it: left alone
    Link,      // the earlier version's copy holds it: linked from there
};

} // namespace mirtavel
