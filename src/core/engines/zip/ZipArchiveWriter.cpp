/*
 * Builds a zip archive from files ordered one at a time and writes it whole at close(). create()
 * checks the target and clears earlier state. orderFile() checks each file or folder at once,
 * records its size and refuses a second source under an entry name, and compress() sets the
 * password, level and comment. close() runs a Session into a temporary file: files are cut into
 * pieces of up to 2 MiB that ZipPrecompressor prepares on worker threads, and the Session writes
 * entries in order as their pieces arrive, then the central directory. A file unreadable by then
 * is left out and reported, and the temporary file is committed only when everything succeeded.
 */
#include "core/engines/zip/ZipArchiveWriter.h"

#include "core/engines/zip/WinZipAes.h"
#include "core/engines/zip/ZipFormat.h"
#include "core/engines/zip/ZipPrecompressor.h"
#include "core/engines/zip/ZipTemporaryFile.h"
#include "core/platform/NativeName.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <malloc.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace mirtavel {

namespace {

// Files are prepared ahead on worker threads in pieces of at most this size;
// at most the budget of prepared data waits to be written.
constexpr std::int64_t kPieceSize = 2 << 20;
// 16 MiB is eight full pieces.
constexpr std::int64_t kPrepareBudget = 16 << 20;

// A file is archived at the size it had when ordered: one that grows meanwhile
// (a download, a disk image in use) must not make a piece of unbounded size.
std::int64_t lastPieceLength(std::int64_t orderedSize)
{
    // 5 MiB leaves a 1 MiB last piece. Exactly 4 MiB leaves a remainder of 0, so its last piece is
    // a full 2 MiB, and an empty file gives 0.
    const std::int64_t rest = orderedSize % kPieceSize;
    return orderedSize > 0 && rest == 0 ? kPieceSize : rest;
}

std::size_t pieceCount(std::int64_t orderedSize)
{
    // Rounds up, so 5 MiB gives 3 pieces and 4 MiB gives 2. An empty file still gets one, so every
    // file has a result to wait for.
    return std::size_t(std::max<std::int64_t>(1, (orderedSize + kPieceSize - 1) / kPieceSize));
}

// A file that can be opened for reading now, or a link to be stored as one.
int checkReadable(const QByteArray& nativePath, bool keepLink, int* systemErrno, bool* link,
                  std::int64_t* size)
{
    struct stat sb
    {
    };
    // lstat comes first so a link can be stored as itself; when links are followed, or the entry
    // is not a link, the target is checked instead.
    if (::lstat(nativePath.constData(), &sb) != 0) {
        *systemErrno = errno;
        return ZIP_ER_OPEN;
    }
    *link = keepLink && S_ISLNK(sb.st_mode);
    // A kept link's size is lstat's, the length of its target path, and that becomes the bytes
    // ordered.
    if (*link) {
        *size = sb.st_size;
        return ZIP_ER_OK;
    }
    if (S_ISLNK(sb.st_mode) && ::stat(nativePath.constData(), &sb) != 0) {
        *systemErrno = errno;
        return ZIP_ER_OPEN;
    }
    // A folder reports EISDIR; sockets, fifos and devices report EINVAL.
    if (!S_ISREG(sb.st_mode)) {
        *systemErrno = S_ISDIR(sb.st_mode) ? EISDIR : EINVAL;
        return ZIP_ER_OPEN;
    }
    // AT_EACCESS checks with the effective ids, the ones an open would use.
    if (::faccessat(AT_FDCWD, nativePath.constData(), R_OK, AT_EACCESS) != 0) {
        *systemErrno = errno;
        return ZIP_ER_OPEN;
    }
    *size = sb.st_size;
    return ZIP_ER_OK;
}

// A folder that can be looked at now, for a folder entry.
int checkFolder(const QByteArray& nativePath, int* systemErrno)
{
    struct stat sb
    {
    };
    // The caller must pass *systemErrno as 0; only a failure sets it, and the result is judged
    // from it.
    if (::stat(nativePath.constData(), &sb) != 0)
        *systemErrno = errno;
    else if (!S_ISDIR(sb.st_mode))
        *systemErrno = ENOTDIR;
    return *systemErrno == 0 ? ZIP_ER_OK : ZIP_ER_OPEN;
}

int zlibLevel(int level)
{
    // Every level but the three named, kZipNormal among them, maps to zlib's default 6.
    switch (level) {
    case kZipStore:
        return 0;
    case kZipFastest:
        return 1;
    case kZipBest:
        return 9;
    default:
        return 6;
    }
}

// Each entry's deflate state is a few hundred KiB, allocated and freed per
// file. By default glibc hands that memory back to the system at every free and
// the kernel has to zero it again for the next file, which costs more than
// compressing a small file. Keeping freed memory in the process avoids that.
void keepFreedMemory()
{
#ifdef __GLIBC__
    // The threshold is set once per process: up to 64 << 20 bytes, 64 MiB, of freed memory stay in
    // the process.
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_TRIM_THRESHOLD, 64 << 20); });
#endif
}

} // namespace

// One close(): the entries laid down in order as the workers finish them,
// then the central directory.
class ZipArchiveWriter::Session
{
public:
    Session(ZipArchiveWriter& writer, ZipTemporaryFile& out) : m_writer(writer), m_out(out)
    {
        // An empty password gives no ZipPassword, so the entries are not encrypted.
        if (!writer.m_password.empty())
            m_password.emplace(writer.m_password);
        std::vector<ZipPrecompressor::Piece> pieces;
        for (const QueuedFile& file : writer.m_files) {
            // m_firstSlots[i] is file i's first piece slot, and m_firstSlots[i + 1] ends its
            // range. For a 5 MiB file, a folder and a 1-byte file the slots are 0 to 2, none
            // (first 3 equals end 3), 3, and the final entry is 4.
            m_firstSlots.push_back(pieces.size());
            const std::size_t count = file.folder ? 0
                                      : file.link ? 1
                                                  : pieceCount(file.orderedSize);
            for (std::size_t i = 0; i < count; ++i) {
                const bool last = i + 1 == count;
                // The length of each piece is fixed here from the ordered size, and only the last
                // one may be shorter than 2 MiB.
                pieces.push_back({file.nativePath, std::int64_t(i) * kPieceSize,
                                  last ? lastPieceLength(file.orderedSize) : kPieceSize, last,
                                  file.link, file.followLink, file.orderedSize});
            }
        }
        m_firstSlots.push_back(pieces.size());
        ZipPrecompressor::Settings settings{.zlibLevel = zlibLevel(writer.m_level),
                                            .password = m_password ? &*m_password : nullptr,
                                            .budget = kPrepareBudget};
        // The hook gets the source path decoded from its native bytes, together with the piece's
        // offset.
        if (writer.m_pieceReadHook)
            settings.pieceRead =
                [hook = writer.m_pieceReadHook](const ZipPrecompressor::Piece& piece) {
                    hook(QFile::decodeName(piece.nativePath), piece.offset);
                };
        // All pieces are handed over in archive order, and the Session then waits for them slot by
        // slot and releases each one once it is written.
        m_workers = std::make_unique<ZipPrecompressor>(std::move(pieces), std::move(settings));
    }

    // 0, or the failure that ends the whole write.
    int writeAll()
    {
        // Cancellation is checked before each entry and between pieces in writeEntry, and a
        // cancelled write stops before the central directory.
        for (std::size_t i = 0; i < m_writer.m_files.size(); ++i) {
            if (m_writer.cancelled())
                return m_writer.fail(ZIP_ER_CANCELLED, zipErrorText(ZIP_ER_CANCELLED));
            if (const int error = writeEntry(i))
                return error;
        }
        // The central directory starts where the last entry ended, and its records follow
        // m_central, the order in which entries were written, without the files left out.
        const std::uint64_t offset = std::uint64_t(m_out.size());
        QByteArray directory;
        for (const ZipEntryRecord& entry : m_central)
            directory += centralHeader(entry);
        directory += endOfCentralDirectory(m_central.size(), offset,
                                           std::uint64_t(directory.size()), m_writer.m_comment);
        if (const int error = m_out.append(directory))
            return writeFailed(error);
        return 0;
    }

private:
    int writeFailed(int systemErrno)
    {
        return m_writer.fail(ZIP_ER_WRITE, zipErrorText(ZIP_ER_WRITE, systemErrno));
    }

    // The entry's name as stored: UTF-8, or the bytes of a name that is not.
    static void nameEntry(ZipEntryRecord& entry, const QString& entryName)
    {
        // nativeName gives the bytes, and textName says whether they are UTF-8 text, false for a
        // name that holds raw bytes.
        entry.name = nativeName(entryName);
        entry.textName = !holdsRawBytes(entryName);
    }

    // A folder entry holds no data: its bits and time, read now, as a file's are.
    int writeFolder(const QueuedFile& file, std::size_t first)
    {
        struct stat sb
        {
        };
        // A folder that is gone, or replaced by a file since it was ordered, is left out with an
        // empty slot range, so nothing is released.
        if (::stat(file.nativePath.constData(), &sb) != 0)
            return leaveOut(file, first, first, ZIP_ER_OPEN, errno);
        if (!S_ISDIR(sb.st_mode))
            return leaveOut(file, first, first, ZIP_ER_OPEN, ENOTDIR);
        ZipEntryRecord entry;
        nameEntry(entry, file.entryName);
        entry.mode = sb.st_mode;
        entry.mtime = sb.st_mtime;
        // The offset of the local header is recorded for the central directory.
        entry.localOffset = std::uint64_t(m_out.size());
        if (const int error = m_out.append(localHeader(entry)))
            return writeFailed(error);
        m_central.push_back(std::move(entry));
        return 0;
    }

    int writeEntry(std::size_t index)
    {
        const QueuedFile& file = m_writer.m_files[index];
        const std::size_t first = m_firstSlots[index];
        const std::size_t end = m_firstSlots[index + 1];
        if (file.folder)
            return writeFolder(file, first);
        // The first piece's result also carries the file's mode, time and store-or-deflate choice.
        // An error here means the file could not be opened, and nothing has been written for it
        // yet.
        const ZipPrecompressor::Result& head = m_workers->wait(first);
        if (head.systemErrno != 0)
            return leaveOut(file, first, end, ZIP_ER_OPEN, head.systemErrno);

        ZipEntryRecord entry;
        nameEntry(entry, file.entryName);
        entry.deflated = !head.stored;
        entry.deflateLevel = zlibLevel(m_writer.m_level);
        entry.encrypted = m_password.has_value();
        entry.mode = head.mode;
        entry.mtime = head.mtime;
        entry.localOffset = std::uint64_t(m_out.size());
        // zip64 sizes are decided from the ordered size before any data is written, and pieces are
        // cut to that size, so the bytes read never exceed it.
        entry.zip64Sizes = std::uint64_t(file.orderedSize) > kZip64SizeThreshold;
        // With a single piece the header gets its CRC and sizes the first time it is written; with
        // several it is written now without them and rewritten in place after the data.
        if (end - first == 1) {
            // Known whole before its header is written.
            entry.crc = head.crc;
            entry.size = std::uint64_t(head.size);
            entry.compressedSize = std::uint64_t(head.data.size());
        }
        if (const int error = m_out.append(localHeader(entry)))
            return writeFailed(error);

        std::uint32_t crc = 0;
        std::uint64_t size = 0;
        std::uint64_t compressedSize = 0;
        bool changed = head.changed;
        for (std::size_t slot = first; slot < end; ++slot) {
            // There is no check before the first piece, because writeAll checked just before this
            // entry.
            if (slot > first && m_writer.cancelled())
                return m_writer.fail(ZIP_ER_CANCELLED, zipErrorText(ZIP_ER_CANCELLED));
            const ZipPrecompressor::Result& piece = m_workers->wait(slot);
            if (piece.systemErrno != 0) {
                // A read failure after some pieces drops this entry's header and appended data by
                // truncating back to its start, then leaves the file out and releases the
                // remaining slots, the failed one included.
                if (const int error = m_out.truncate(std::int64_t(entry.localOffset)))
                    return writeFailed(error);
                return leaveOut(file, slot, end, ZIP_ER_READ, piece.systemErrno);
            }
            // crc32_combine joins the running CRC with the piece's CRC given the piece's length,
            // giving the CRC of both pieces read as one.
            crc = slot == first ? piece.crc
                                : std::uint32_t(crc32_combine(crc, piece.crc, z_off_t(piece.size)));
            size += std::uint64_t(piece.size);
            changed = changed || piece.changed;
            compressedSize += std::uint64_t(piece.data.size());
            const int error = m_out.append(piece.data);
            // A slot is released right after its data is appended, even when the append failed, so
            // its memory stops counting against the workers' budget.
            m_workers->release(slot);
            if (error)
                return writeFailed(error);
        }
        if (end - first > 1) {
            entry.crc = crc;
            entry.size = size;
            entry.compressedSize = compressedSize;
            // The header with the final CRC and sizes is written back over the one at the entry's
            // start.
            if (const int error =
                    m_out.overwrite(std::int64_t(entry.localOffset), localHeader(entry)))
                return writeFailed(error);
        }
        m_central.push_back(std::move(entry));
        // A file reported as changed while it was read is still archived, and it is listed in
        // m_changed.
        if (changed)
            m_writer.m_changed.push_back({file.sourcePath, file.entryName});
        // Progress counts the bytes actually read, which can fall short of the ordered size.
        m_writer.fileWritten(std::int64_t(size));
        return 0;
    }

    // The file could not be read: it is left out and the archive goes on.
    int leaveOut(const QueuedFile& file, std::size_t from, std::size_t end, int code,
                 int systemErrno)
    {
        for (std::size_t slot = from; slot < end; ++slot)
            m_workers->release(slot);
        m_writer.m_leftOut.push_back(
            {file.sourcePath, file.entryName, code, zipErrorText(code, systemErrno)});
        // Returns 0 so writeAll goes on to the next file.
        return 0;
    }

    ZipArchiveWriter& m_writer;
    ZipTemporaryFile& m_out;
    std::optional<ZipPassword> m_password;
    std::vector<std::size_t> m_firstSlots; // and one past the last
    std::unique_ptr<ZipPrecompressor> m_workers;
    std::vector<ZipEntryRecord> m_central;
};

ZipArchiveWriter::ZipArchiveWriter() = default;
ZipArchiveWriter::~ZipArchiveWriter()
{
    discard();
}

int ZipArchiveWriter::fail(int errorNumber, const QString& text)
{
    m_lastErrorText = text;
    return errorNumber;
}

int ZipArchiveWriter::create(const QString& archivePath)
{
    // A new create() drops whatever the last one ordered.
    discard();
    const QFileInfo info(archivePath);
    // Fails when the path is empty or its parent folder does not exist, and also when the path
    // itself is a folder.
    if (archivePath.isEmpty() || !QFileInfo(info.absolutePath()).isDir())
        return fail(ZIP_ER_OPEN, zipErrorText(ZIP_ER_OPEN, ENOENT));
    if (info.isDir())
        return fail(ZIP_ER_OPEN, zipErrorText(ZIP_ER_OPEN, EISDIR));
    // Leftover temporaries in the target folder are removed before anything new is written there.
    removeLeftoverTemporaries(info.absolutePath());
    m_path = archivePath;
    m_created = true;
    return 0;
}

void ZipArchiveWriter::discard()
{
    m_created = false;
    m_files.clear();
    m_entryIndex.clear();
    m_leftOut.clear();
    m_changed.clear();
    m_comment.clear();
    m_password.clear();
    m_level = kZipNormal;
    m_progress = {};
    m_orderedBytes = 0;
    m_orderedFolders = 0;
}

int ZipArchiveWriter::orderFile(const QString& sourcePath, const QString& entryName, Links links)
{
    if (!m_created)
        return fail(ZIP_ER_INVAL, zipErrorText(ZIP_ER_INVAL));
    QueuedFile file;
    file.sourcePath = sourcePath;
    file.nativePath = nativeName(sourcePath);
    // Backslashes become slashes, and a name that ends in "/" orders a folder entry.
    file.entryName = QString(entryName).replace(QLatin1Char('\\'), QLatin1Char('/'));
    file.followLink = links == Links::Follow;
    file.folder = file.entryName.endsWith(QLatin1Char('/'));

    int systemErrno = 0;
    // The check runs now, so a file unreadable at this point is refused here and reported to the
    // caller, not left out later.
    if (const int code = file.folder ? checkFolder(file.nativePath, &systemErrno)
                                     : checkReadable(file.nativePath, !file.followLink,
                                                     &systemErrno, &file.link, &file.orderedSize);
        code != ZIP_ER_OK)
        return fail(code, zipErrorText(code, systemErrno));

    if (const auto existing = m_entryIndex.constFind(file.entryName);
        existing != m_entryIndex.cend()) {
        // Ordering the same source under the same name again changes nothing, while a different
        // source under that name fails with ZIP_ER_EXISTS.
        if (m_files[*existing].sourcePath == sourcePath)
            return 0;
        return fail(ZIP_ER_EXISTS, zipErrorText(ZIP_ER_EXISTS));
    }
    m_entryIndex.insert(file.entryName, m_files.size());
    // These totals feed progress, and folders add nothing to the bytes.
    m_orderedBytes += file.orderedSize;
    m_orderedFolders += file.folder ? 1 : 0;
    m_files.push_back(std::move(file));
    return 0;
}

int ZipArchiveWriter::compress(const QString& password, int level, const QString& comment)
{
    if (!m_created)
        return fail(ZIP_ER_INVAL, zipErrorText(ZIP_ER_INVAL));
    m_password = SecretBytes::fromText(password);
    m_level = level;
    m_comment = comment.toUtf8();
    // The comment is cut to 0xffff = 65535 bytes, the most the end record's 16-bit length field
    // can hold.
    m_comment.truncate(0xffff);
    return 0;
}

int ZipArchiveWriter::close()
{
    if (!m_created)
        return fail(ZIP_ER_INVAL, zipErrorText(ZIP_ER_INVAL));
    // Progress and the lists of files left out and changed are reset for each close, so they
    // report only this write.
    m_progress = {};
    m_progress.filesTotal = orderedFiles();
    m_progress.bytesTotal = m_orderedBytes;
    m_leftOut.clear();
    m_changed.clear();
    keepFreedMemory();
    const int result = writeArchive();
    // endArchive runs on success and on failure alike, so another create() is needed before
    // ordering again.
    endArchive();
    return result;
}

int ZipArchiveWriter::writeArchive()
{
    ZipTemporaryFile out;
    if (const int error = out.create(m_path))
        return fail(ZIP_ER_TMPOPEN, zipErrorText(ZIP_ER_TMPOPEN, error));
    if (const int result = Session(*this, out).writeAll())
        return result;
    // Folder entries alone would take the place of the last archive that held files.
    if (orderedFiles() > 0 && m_progress.filesDone == 0)
        return fail(ZIP_ER_NOENT, QStringLiteral("No file could be read"));
    // The data is synced before commit, so a sync failure never reaches commit, whose own failure
    // is reported as a rename error.
    if (const int error = out.sync())
        return fail(ZIP_ER_WRITE, zipErrorText(ZIP_ER_WRITE, error));
    if (const int error = out.commit())
        return fail(ZIP_ER_RENAME, zipErrorText(ZIP_ER_RENAME, error));
    return 0;
}

// What close() leaves: what it reports (the files left out or changed, the
// error text) and nothing of the archive, least of all its password.
void ZipArchiveWriter::endArchive()
{
    // Unlike discard(), this keeps m_leftOut, m_changed, m_progress and the error text for the
    // caller to read.
    m_created = false;
    m_files.clear();
    m_entryIndex.clear();
    m_orderedFolders = 0;
    m_password.clear();
    m_comment.clear();
    m_level = kZipNormal;
    m_orderedBytes = 0;
}

void ZipArchiveWriter::fileWritten(std::int64_t bytes)
{
    ++m_progress.filesDone;
    m_progress.bytesDone += bytes;
    if (m_progressHandler)
        m_progressHandler(m_progress);
    // The fraction is capped at 1 and skipped when the ordered bytes total 0, for example when
    // every file is empty, so there is no division by zero.
    if (m_fractionHandler && m_progress.bytesTotal > 0)
        m_fractionHandler(
            std::min(1.0, double(m_progress.bytesDone) / double(m_progress.bytesTotal)));
}

void ZipArchiveWriter::setProgressHandler(std::function<void(const Progress&)> handler)
{
    m_progressHandler = std::move(handler);
}

void ZipArchiveWriter::setCancelCheck(std::function<bool()> check)
{
    m_cancelCheck = std::move(check);
}

void ZipArchiveWriter::setFractionHandler(std::function<void(double)> handler)
{
    m_fractionHandler = std::move(handler);
}

void ZipArchiveWriter::setPieceReadHook(std::function<void(const QString&, std::int64_t)> hook)
{
    m_pieceReadHook = std::move(hook);
}

} // namespace mirtavel
