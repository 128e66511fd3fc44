#pragma once

#include "core/engines/zip/ZipHandle.h"
#include "core/platform/UniqueFd.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <ctime>
#include <vector>

namespace mirtavel {

// One entry of an archive as the restore side shows it. Names written with "\"
// are read as if written with "/".
struct ZipEntryInfo
{
    QString fullName;  // the whole entry name, "/" between folders
    QString fileName;  // the last part of the name
    QString extension; // after the last "." of fileName, empty when none
    QString folder;    // the folders before fileName, empty at the top
    std::int64_t size = 0;
    bool encrypted = false;
    bool isFolder = false;
    bool isLink = false;
    unsigned unixMode = 0;    // permission bits stored by a Unix system, 0 when none
    std::time_t modified = 0; // modification time, 0 when none is stored
};

// Reads one archive at a time: open, list, extract all, close. Every call
// returning int gives 0 on success, else an error number; lastErrorText() then
// holds libzip's description, unchanged, or the reason an entry was refused.
// Choosing entries, testing and progress go through restoreArchive().
class ZipArchiveReader
{
public:
    int open(const QString& archivePath);
    void close();
    bool isOpen() const { return bool(m_archive); }
    zip_t* handle() const { return m_archive.get(); }
    // A handle of its own on the same file, for reading on another thread;
    // null when none can be had. The file stays the one opened even when
    // another takes its name meanwhile.
    ZipHandle openAnother() const;

    std::int64_t totalFiles() const { return std::int64_t(m_entries.size()); }
    const ZipEntryInfo& entry(std::int64_t index) const { return m_entries.at(std::size_t(index)); }
    QString fileName(std::int64_t index) const { return entry(index).fileName; }
    QString fileExt(std::int64_t index) const { return entry(index).extension; }
    QString filePath(std::int64_t index) const { return entry(index).folder; }
    std::int64_t fileSize(std::int64_t index) const { return entry(index).size; }
    bool anyEncrypted() const;

    // Writes every entry below `folder`, creating it when missing. Entries whose
    // name is absolute or climbs out with "..", and links pointing out of the
    // folder, are refused (see refused()) and the others still written; nothing
    // is ever written outside the folder. The password opens encrypted entries.
    int extractAll(const QString& folder, const QString& password = {});

    // Entries refused by the last extractAll.
    const QStringList& refused() const { return m_refused; }
    QString lastErrorText() const { return m_lastErrorText; }

private:
    int fail(int errorNumber, const QString& text);

    UniqueFd m_file; // what every handle reads
    ZipHandle m_archive;
    std::vector<ZipEntryInfo> m_entries;
    QStringList m_refused;
    QString m_lastErrorText;
};

} // namespace mirtavel
