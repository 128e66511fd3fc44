#pragma once

#include "core/platform/UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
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
    // when missing. With followLink false a link at `source` is refused.
    FileCopyResult copyFile(const QString& source, const QString& folder, const QString& name,
                            bool followLink);
    // Copies the symbolic link `source` itself (its target text, unresolved).
    FileCopyResult copyLink(const QString& source, const QString& folder, const QString& name);

    // Makes the folder `folder` (and any missing above it) when it does not exist.
    FileCopyResult makeTargetFolder(const QString& folder);

    // Gives `target` the permission bits and times of the folder `source`, when
    // both exist. Called once a folder's files are all copied: copying into a
    // folder changes its time.
    static void copyFolderMetadata(const QString& source, const QString& target);

    // Flushes the file system that holds `folder` to its disk: a copy is
    // reported done only once it is there. 0 (also when `folder` was never
    // made), or the system's error number.
    static int syncFileSystem(const QString& folder);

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
    static mode_t creationMask();
    FileCopyResult copyAside(int from, const struct stat& info, int dirFd,
                             const QByteArray& finalName);
    FileCopyResult copyBytes(int from, int to, const struct stat& info);
    int openSource(const QString& source, int flags);
    int openFolder(const QString& folder); // 0, or the system's error number

    QString m_folder; // the target folder open in m_folderFd
    UniqueFd m_folderFd;
    QString m_sourceFolder; // the source folder open in m_sourceFolderFd
    UniqueFd m_sourceFolderFd;
    bool m_unnamedFiles = true;
    mode_t m_creationMask; // a copy's bits are set only where this takes some away
    std::int64_t m_asideFrom = kFirstCopyAsideFrom;
    std::int64_t m_chunkStep = 0;
    std::function<bool(std::int64_t)> m_chunkReport;
};

} // namespace mirtavel
