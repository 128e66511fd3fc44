#pragma once

#include "core/engines/zip/ZipHandle.h"
#include "core/platform/SecretBytes.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace mirtavel {

// Compression levels as the job stores them.
enum ZipLevel : int
{
    kZipStore = 0,
    kZipFastest = 1,
    kZipNormal = 2,
    kZipBest = 3,
};

// Writes one archive at a time: create, order files under entry names, choose
// password and level, close. Nothing is written before close(); the new
// archive is written to a private temporary file in the same folder and
// renamed over the target only once complete, so a failed or interrupted close
// leaves any previous archive as it was. Entries keep each file's permission
// bits and modification time; links are stored as links.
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

    // A file that changed while it was read (replaced, cut, grown or written
    // to): stored as it was read, which may not be the file at any moment.
    struct Changed
    {
        QString sourcePath;
        QString entryName;
    };

    struct Progress
    {
        std::int64_t filesDone = 0;
        std::int64_t bytesDone = 0;
        std::int64_t filesTotal = 0;
        std::int64_t bytesTotal = 0;
    };

    // What becomes of a symbolic link ordered as a file.
    enum class Links
    {
        Keep,   // stored as a link
        Follow, // the file it leads to is stored under the link's name
    };

    ZipArchiveWriter();
    ~ZipArchiveWriter();
    ZipArchiveWriter(const ZipArchiveWriter&) = delete;
    ZipArchiveWriter& operator=(const ZipArchiveWriter&) = delete;

    // Starts a new, empty archive to be written at `archivePath`; an archive
    // already there stays untouched until close() succeeds. Temporary files
    // that killed runs left beside it are removed.
    int create(const QString& archivePath);

    // Queues a file under an entry name ("\" becomes "/"). The file must exist
    // and be readable now; it is read only at close(). The same entry name
    // ordered again for the same file keeps the first. An entry name ending in
    // "/" is a folder entry: `sourcePath` must be a folder, whose bits and time
    // it keeps. A name that is not UTF-8 (see nameFromNative) is stored as its
    // bytes, without the mark of a UTF-8 name, as zip does.
    int orderFile(const QString& sourcePath, const QString& entryName, Links links = Links::Keep);

    // Sets the method of every entry: level 0 stores, 1 to 3 deflate fastest,
    // normal, best; a non-empty password encrypts with AES-256, each entry with
    // keys of its own. The comment becomes the archive comment.
    int compress(const QString& password, int level, const QString& comment);

    // Compresses and writes the archive. A queued file that vanished or became
    // unreadable is left out (see leftOut()) and the archive still written,
    // unless no queued file could be read: then nothing takes the place of the
    // archive already there, and close() fails with ZIP_ER_NOENT.
    // Either way the archive in progress ends here and the password is wiped.
    int close();

    // Drops the archive in progress without writing anything.
    void discard();

    QString lastErrorText() const { return m_lastErrorText; }
    const std::vector<LeftOut>& leftOut() const { return m_leftOut; }
    const std::vector<Changed>& changed() const { return m_changed; }
    // Files that will be in the archive, folder entries not counted.
    std::int64_t orderedFiles() const { return std::int64_t(m_files.size()) - m_orderedFolders; }
    // The sizes of the ordered files when they were ordered.
    std::int64_t orderedBytes() const { return m_orderedBytes; }

    // Called after each file written by close().
    void setProgressHandler(std::function<void(const Progress&)> handler);
    // Asked during close(); returning true stops it, which then fails with
    // ZIP_ER_CANCELLED and writes nothing.
    void setCancelCheck(std::function<bool()> check);
    // The share of the bytes written, 0.0 to 1.0, during close().
    void setFractionHandler(std::function<void(double)> handler);
    // Called on a worker thread right after each piece of a file (a file of
    // up to 2 MiB is one piece) was read, with the file's path and the
    // piece's offset; tests change the file there.
    void setPieceReadHook(std::function<void(const QString&, std::int64_t)> hook);

private:
    struct QueuedFile
    {
        QString sourcePath;
        QByteArray nativePath;
        QString entryName;
        std::int64_t orderedSize = 0;
        bool link = false;       // stored as a link
        bool followLink = false; // read through a link put in its place
        bool folder = false;     // a folder entry: no data
    };
    class Session;
    int fail(int errorNumber, const QString& text);
    int writeArchive();
    void endArchive();
    void fileWritten(std::int64_t bytes);
    bool cancelled() const { return m_cancelCheck && m_cancelCheck(); }

    std::vector<QueuedFile> m_files;
    QHash<QString, std::size_t> m_entryIndex;
    QString m_path;
    bool m_created = false;
    SecretBytes m_password;
    int m_level = kZipNormal;
    QByteArray m_comment;
    std::vector<LeftOut> m_leftOut;
    std::vector<Changed> m_changed;
    QString m_lastErrorText;
    Progress m_progress;
    std::int64_t m_orderedBytes = 0;
    std::int64_t m_orderedFolders = 0;
    std::function<void(const Progress&)> m_progressHandler;
    std::function<bool()> m_cancelCheck;
    std::function<void(double)> m_fractionHandler;
    std::function<void(const QString&, std::int64_t)> m_pieceReadHook;
};

} // namespace mirtavel
