#pragma once

#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <sys/types.h>

namespace mirtavel {

// What became of one copy: the bytes written, or why it failed.
struct FileCopyResult
{
    std::int64_t bytes = 0;
    QString error; // the system's description; empty on success
    // The destination itself failed (full, read-only, not writable), not this file.
    bool destinationFault = false;

    bool ok() const { return error.isEmpty(); }
};

// Copies single files into target folders through the kernel. A copy that
// replaces an old one is written as a file without a name (or, where the file
// system cannot do that, under a hidden temporary name) and takes its real name
// only when complete, replacing the old copy in one step. A failed copy leaves
// the old copy as it was and nothing of its own behind. The last target folder
// stays open for the next file.
class FileCopier
{
public:
    // With unnamedFiles false every copy is written under a temporary name, as on
    // file systems without unnamed files.
    explicit FileCopier(bool unnamedFiles = true) : m_unnamedFiles(unnamedFiles) {}

    // Copies the regular file `source` to `folder`/`name`, creating the folder
    // when missing. With followLink false a link at `source` is refused.
    FileCopyResult copyFile(const QString& source, const QString& folder, const QString& name,
                            bool followLink);
    // Copies the symbolic link `source` itself (its target text, unresolved).
    FileCopyResult copyLink(const QString& source, const QString& folder, const QString& name);

private:
    FileCopyResult replaceCopy(int from, std::int64_t size, int dirFd, const QByteArray& finalName,
                               mode_t mode);
    int openSource(const QString& source, int flags);
    int openFolder(const QString& folder); // 0, or the system's error number
    QByteArray temporaryName();

    QString m_folder; // the target folder open in m_folderFd
    UniqueFd m_folderFd;
    QString m_sourceFolder; // the source folder open in m_sourceFolderFd
    UniqueFd m_sourceFolderFd;
    unsigned m_counter = 0;
    bool m_unnamedFiles = true;
};

} // namespace mirtavel
