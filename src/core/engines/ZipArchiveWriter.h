#pragma once

#include "engines/ZipHandle.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace mirtavel {

struct QueuedFile;

// Compression levels as the job stores them.
enum ZipLevel : int
{
    kZipStore = 0,
    kZipFastest = 1,
    kZipNormal = 2,
    kZipBest = 3,
};

// Writes one archive at a time: create, order files under entry names, choose
// password and level, close. Nothing touches the disk before close(); the new
// archive is written under a temporary name in the same folder and renamed over
// the target only once complete, so a failed or interrupted close leaves any
// previous archive as it was.
//
// Every call returning int gives 0 on success and libzip's error number otherwise;
// lastErrorText() then holds libzip's description.
class ZipArchiveWriter
{
public:
    // A queued file that could no longer be read when the archive was written.
    struct LeftOut
    {
        QString sourcePath;
        QString entryName;
        int errorNumber = 0;
        QString errorText;
    };

    struct Progress
    {
        std::int64_t filesDone = 0;
        std::int64_t bytesDone = 0;
        std::int64_t filesTotal = 0;
        std::int64_t bytesTotal = 0;
    };

    ZipArchiveWriter();
    ~ZipArchiveWriter();
    ZipArchiveWriter(const ZipArchiveWriter&) = delete;
    ZipArchiveWriter& operator=(const ZipArchiveWriter&) = delete;

    // Starts a new, empty archive to be written at `archivePath`; an archive
    // already there stays untouched until close() succeeds.
    int create(const QString& archivePath);

    // Queues a file under an entry name ("\" becomes "/"). The file must exist
    // and be readable now; it is read only at close(). The same entry name
    // ordered again for the same file keeps the first.
    int orderFile(const QString& sourcePath, const QString& entryName);

    // Sets the method of every queued entry: level 0 stores, 1 to 3 deflate
    // fastest, normal, best; a non-empty password encrypts with AES-256. The
    // comment becomes the archive comment.
    int compress(const QString& password, int level, const QString& comment);

    // Compresses and writes the archive. A queued file that vanished or became
    // unreadable is left out (see leftOut()) and the archive still written.
    int close();

    // Drops the archive in progress without writing anything.
    void discard();

    QString lastErrorText() const { return m_lastErrorText; }
    const std::vector<LeftOut>& leftOut() const { return m_leftOut; }
    std::int64_t orderedFiles() const;
    // The sizes of the ordered files when they were ordered.
    std::int64_t orderedBytes() const { return m_orderedBytes; }

    // Called after each file written by close().
    void setProgressHandler(std::function<void(const Progress&)> handler);
    // Asked during close(); returning true stops it, which then fails with
    // ZIP_ER_CANCELLED and writes nothing.
    void setCancelCheck(std::function<bool()> check);
    // libzip's own progress, 0.0 to 1.0, during close().
    void setFractionHandler(std::function<void(double)> handler);

private:
    friend struct QueuedFile;
    int fail(int errorNumber, const QString& text);
    int failFromArchive();
    bool leaveOutFailedFile();
    int writeEmptyArchive();
    void fileWritten(std::int64_t bytes);
    void registerCallbacks();

    // The files outlive the archive that reads them.
    std::vector<std::unique_ptr<QueuedFile>> m_files;
    ZipHandle m_archive;
    QString m_path;
    QString m_comment;
    std::vector<LeftOut> m_leftOut;
    QString m_lastErrorText;
    Progress m_progress;
    std::int64_t m_orderedBytes = 0;
    std::function<void(const Progress&)> m_progressHandler;
    std::function<bool()> m_cancelCheck;
    std::function<void(double)> m_fractionHandler;
};

} // namespace mirtavel
