#pragma once

#include "core/engines/copy/ChangedFile.h"
#include "core/platform/CreationMask.h"
#include "core/platform/UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

namespace mirtavel {

// What became of one copy: the bytes written, or why it failed.
struct FileCopyResult
{
    std::int64_t bytes = 0;
    QString error; // the system's description; empty on success
    // The destination itself failed (full, read-only, not writable, gone from
    // the network), not this file.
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

// Copies single files into target folders through the kernel, keeping each
// file's permission bits and modification time (as cp -p, without the owner).
// A copy that replaces an old one, and a first copy of a large file, is written
// as a file without a name (or, where the file system cannot do that, under a
// temporary name) and takes its real name only when complete, replacing the
// old copy in one step. A failed copy leaves the old copy as it was and nothing
// of its own behind; temporaries that a killed run left in a target folder are
// removed when the folder is first opened. The last target folder stays open
// for the next file.
class FileCopier
{
public:
    // With unnamedFiles false every copy is written under a temporary name, as on
    // file systems without unnamed files.
    explicit FileCopier(bool unnamedFiles = true)
        : m_unnamedFiles(unnamedFiles), m_creationMask(creationMask())
    {}

    // Copies the regular file `source` to `folder`/`name`, creating the folder
    // when missing. With followLink false a link at `source` is refused. When
    // only what changed is copied and `earlierFolder` (the same folder in the
    // newest earlier version) holds the file, the target becomes a hard link to
    // that copy where the file system has them; the link is made aside and
    // renamed over the target, so no copy is ever written through.
    FileCopyResult copyFile(const QString& source, const QString& folder, const QString& name,
                            bool followLink, const QString& earlierFolder = QString());
    // Copies the symbolic link `source` itself (its target text, unresolved).
    FileCopyResult copyLink(const QString& source, const QString& folder, const QString& name);

    // Makes the folder `folder` (and any missing above it) when it does not exist.
    FileCopyResult makeTargetFolder(const QString& folder);

    // Gives `target` the permission bits and times of the folder `source`, when
    // both exist. Called once a folder's files are all copied: copying into a
    // folder changes its time. False when `target` is not a folder.
    static bool copyFolderMetadata(const QString& source, const QString& target);

    // Flushes the file system that holds `folder` to its disk: a copy is
    // reported done only once it is there. 0 (also when `folder` was never
    // made), or the system's error number.
    static int syncFileSystem(const QString& folder);

    // Copies only the files whose target is missing or differs in size or
    // modification time (see sameStamp); the others are left alone.
    void setOnlyChanged(bool on) { m_onlyChanged = on; }
    // Files larger than `bytes` are not copied but answered tooLarge.
    void setCopiesUpTo(std::int64_t bytes) { m_copiesUpTo = bytes; }
    // A target folder, when first opened, is rid of the temporaries a killed
    // run left (see StaleTemporaries.h). Copiers that work side by side in one
    // process leave this process's own temporaries alone there: one may be
    // another copier's, written at that moment.
    void setSharesFolders(bool on) { m_sharesFolders = on; }
    // Readies an existing target folder that no copier opened, as its first
    // opening would: leftovers of a killed run go, and its owner may write in it.
    static void prepareFolder(const QString& folder);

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
    // `replacing`: a copy is known to be there, so the new one is written
    // under a temporary name at once (it could not take the real name anyway).
    FileCopyResult copyAside(int from, const struct stat& info, int dirFd,
                             const QByteArray& finalName, bool replacing = false);
    FileCopyResult copyBytes(int from, int to, const struct stat& info);
    int openSource(const QString& source, int flags);
    int sourceFolderFd(const QString& folder); // kept open for its next file; -1 when it fails
    bool statSource(const QString& source, bool followLink, struct stat& info);
    int openFolder(const QString& folder);      // 0, or the system's error number
    int earlierFolderFd(const QString& folder); // -1 when it does not exist
    // A result when the file need not be copied: its target holds it, or was
    // linked to the earlier version's copy.
    std::optional<FileCopyResult> leftAlone(const QString& source, const QString& folder,
                                            const QString& name, bool followLink,
                                            const QString& earlierFolder);
    bool linkEarlier(int earlierFd, const QByteArray& name, bool targetExists);

    QString m_folder; // the target folder open in m_folderFd
    UniqueFd m_folderFd;
    QString m_sourceFolder; // the source folder open in m_sourceFolderFd
    UniqueFd m_sourceFolderFd;
    TimeGrain m_folderGrain = TimeGrain::Fine; // of the target folder's file system
    QString m_earlierFolder; // the earlier version's folder open in m_earlierFolderFd
    UniqueFd m_earlierFolderFd;
    bool m_unnamedFiles = true;
    bool m_onlyChanged = false;
    bool m_linksWork = true; // false once the destination refused a hard link
    bool m_sharesFolders = false;
    dev_t m_grainDevice = 0; // the file system m_folderGrain was read from
    bool m_grainKnown = false;
    std::int64_t m_copiesUpTo = std::numeric_limits<std::int64_t>::max();
    mode_t m_creationMask; // a copy's bits are set only where this takes some away
    std::int64_t m_asideFrom = kFirstCopyAsideFrom;
    std::int64_t m_chunkStep = 0;
    std::function<bool(std::int64_t)> m_chunkReport;
};

} // namespace mirtavel
