#pragma once

#include "core/engines/copy/ChangedFile.h"
#include "core/engines/copy/TargetFolders.h"
#include "core/platform/CreationMask.h"
#include "core/platform/ThreadOwner.h"
#include "core/platform/UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace mirtavel {

// What became of one copy: the bytes written, or why it failed.
struct FileCopyResult
{
    std::int64_t bytes = 0;
    QString error; // the system's description; empty on success
    // The destination itself failed (full, read-only, gone from the network,
    // or its own root refused), not this file.
    bool destinationFault = false;
    // A stop was asked between two pieces: nothing of this copy was kept.
    bool stopped = false;
    // The source changed while it was read; the copy holds what was read.
    bool changed = false;
    // A copy of only what changed wrote nothing: the target already held the
    // file, or now holds the earlier version's copy of it (`linked`).
    bool unchanged = false;
    bool linked = false;
    // Nothing was done: the file is larger than this copier takes (setCopiesUpTo).
    bool tooLarge = false;
    // The copy took the place of an earlier one.
    bool replaced = false;

    bool ok() const { return error.isEmpty() && !stopped; }
};

// First copies from this size on are written aside and named when complete,
// as replacing copies are; smaller ones are written under their name at once,
// which is faster for many small files (measured with bench/first_copy.sh:
// about 5 microseconds a file, under 1% of a copy from 1 MiB on).
inline constexpr std::int64_t kFirstCopyAsideFrom = std::int64_t{1} << 20;

// Where a copier writes: the destination's root and the newest earlier
// version's, opened by the caller (who keeps them open while the copier
// works), and the rules of the file systems met, shared by the copiers of one copy.
struct CopyPlace
{
    int rootFd = -1;
    int earlierRootFd = -1; // -1 without an earlier version
    StampRulesCache* rules = nullptr;
};

// Copies single files into target folders below a destination's root through
// the kernel, keeping each file's permission bits and modification time (as
// cp -p, without the owner). Target folders are named below the root
// ("Root/home/u/") and opened through descriptors, never through a link (see
// TargetFolders). A copy that replaces an old one, and a first copy of a large
// file, is written as a file without a name (or, where the file system cannot
// do that, under a temporary name), flushed to the disk when it replaces one,
// and takes its real name only then, in one step. A failed copy leaves the old
// copy as it was and nothing of its own behind; temporaries that a killed run
// left in a target folder are removed when the folder is first opened.
//
// A copier is used by one thread, the first that asks it to copy.
class FileCopier
{
public:
    // With unnamedFiles false every copy is written under a temporary name, as on
    // file systems without unnamed files.
    explicit FileCopier(bool unnamedFiles = true)
        : m_unnamedFiles(unnamedFiles), m_creationMask(creationMask())
    {}
    ~FileCopier();
    FileCopier(const FileCopier&) = delete;
    FileCopier& operator=(const FileCopier&) = delete;

    void setPlace(const CopyPlace& place);

    // Copies the regular file `source` to `folder`/`name`, making the folder
    // when missing. With followLink false a link at `source` is refused. When
    // only what changed is copied and the earlier version's same folder holds
    // the file, the target becomes a hard link to that copy where the file
    // system has them; the link is made aside and renamed over the target, so
    // no copy is ever written through. Whatever stands at the target, a folder
    // too, gives way to the copy.
    FileCopyResult copyFile(const QString& source, const QString& folder, const QString& name,
                            bool followLink);
    // A regular file to copy into a folder: its source path and its name.
    struct Item
    {
        QString path;
        QString name;
    };
    // Copies `files` into `folder`, each as copyFile (links not followed), in
    // turn; the copies that replace earlier ones are flushed together before
    // they take their names.
    std::vector<FileCopyResult> copyFiles(const QString& folder, const std::vector<Item>& files);
    // Copies the symbolic link `source` itself (its target text, unresolved).
    FileCopyResult copyLink(const QString& source, const QString& folder, const QString& name);

    // Makes the folder `folder` (and any missing above it) when it does not exist.
    FileCopyResult makeTargetFolder(const QString& folder);
    // Gives `folder`, when it is there, the permission bits and times of the
    // folder `source` (see keepFolderMetadata). Called once a folder's files
    // are all copied: copying into a folder changes its time.
    void keepFolder(const QString& source, const QString& folder);

    // Copies only the files whose target is missing or differs in size,
    // modification time or bits (see sameStamp); the others are left alone.
    void setOnlyChanged(bool on) { m_onlyChanged = on; }
    // Files larger than `bytes` are not copied but answered tooLarge.
    void setCopiesUpTo(std::int64_t bytes) { m_copiesUpTo = bytes; }
    // Copiers that work side by side in one process leave this process's own
    // temporaries alone in the folders they open: one may be another
    // copier's, written at that moment.
    void setSharesFolders(bool on);

    // First copies of at least `bytes` are written aside.
    void setAsideFrom(std::int64_t bytes) { m_asideFrom = bytes; }
    // `report` is told the bytes of the current file copied so far after every
    // `step` bytes of it; when it answers false the copy stops there, keeping
    // the old copy and nothing of its own.
    void setChunkProgress(std::int64_t step, std::function<bool(std::int64_t)> report)
    {
        m_chunkStep = step;
        m_chunkReport = std::move(report);
    }

private:
    // A copy written aside that waits for its flush before taking its name.
    struct Waiting
    {
        UniqueFd fd;
        int dirFd = -1;
        QByteArray tempName;
        QByteArray finalName;
        std::size_t result = 0; // its index in the results of copyFiles
    };

    FileCopyResult copy(const QString& source, const QString& folder, const QString& name,
                        bool followLink);
    // `replacing`: a copy is known to be there, so the new one is written
    // under a temporary name at once (it could not take the real name anyway).
    FileCopyResult copyAside(int from, const struct stat& info, int dirFd,
                             const QByteArray& finalName, bool replacing = false);
    FileCopyResult copyBytes(int from, int to, const struct stat& info);
    // Flushes the copies written aside and gives each its name; a copy that
    // fails here changes its result in `results`.
    void nameWaiting(std::vector<FileCopyResult>* results);
    int openSource(const QString& source, int flags);
    int sourceFolderFd(const QString& folder); // kept open for its next file; -1 when it fails
    bool statSource(const QString& source, bool followLink, struct stat& info);
    // The target folder, opened (made when `make`) for a copy.
    TargetFolders::Opened openFolder(const QString& folder, bool make = true);
    StampRules rulesOf(const TargetFolders::Opened& folder);
    // A result when the file need not be copied: its target holds it, or was
    // linked to the earlier version's copy.
    std::optional<FileCopyResult> leftAlone(const QString& source, const QString& folder,
                                            const QString& name, bool followLink);
    bool linkEarlier(int earlierFd, int dirFd, const QByteArray& name, bool targetExists);
    // Gives the file written aside as `tempName` the name `name`, in place of
    // whatever stands there; 0, or the system's error number.
    static int takeName(int dirFd, const QByteArray& tempName, const QByteArray& name);

    ThreadOwner m_owner;
    CopyPlace m_place;
    TargetFolders m_folders;
    TargetFolders m_earlierFolders{TargetFolders::Mode::LookOnly};
    QString m_sourceFolder; // the source folder open in m_sourceFolderFd
    UniqueFd m_sourceFolderFd;
    std::vector<Waiting> m_waiting; // set while copyFiles holds back names
    bool m_holdsNames = false;
    std::size_t m_resultIndex = 0;                       // of the file copyFiles copies now
    StampRulesCache m_ownRules;                          // without a place's
    std::optional<std::pair<dev_t, StampRules>> m_rules; // of the last file system met
    bool m_unnamedFiles = true;
    bool m_onlyChanged = false;
    bool m_linksWork = true; // false once the destination refused a hard link
    std::int64_t m_copiesUpTo = std::numeric_limits<std::int64_t>::max();
    mode_t m_creationMask; // a copy's bits are set only where this takes some away
    std::int64_t m_asideFrom = kFirstCopyAsideFrom;
    std::int64_t m_chunkStep = 0;
    std::function<bool(std::int64_t)> m_chunkReport;
};

} // namespace mirtavel
