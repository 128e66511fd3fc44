/*
 * Serves one ordered file to libzip as a source: queuedFileSource passes each libzip command to
 * the QueuedFile given as its state. startWrite picks the mode before each write attempt. With a
 * first slot, read() hands out the precompressor's deflated pieces in order, joins their CRCs and
 * releases each one when it is used up. With slot -1, read() reads the file through its own
 * descriptor. stat() tells libzip whether the data is already deflated. A failure is stored in
 * `error` and marks the file `failed`, which the writer uses to drop the entry and try the write
 * again.
 */
#include "engines/ZipQueuedFile.h"

#include "engines/ZipArchiveWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace mirtavel {

QueuedFile::~QueuedFile()
{
    closeFile();
    zip_error_fini(&error);
}

// Called before every close attempt; forgetting the facts makes stat() learn them again from the
// new pieces. A slot of -1 means read the file directly.
void QueuedFile::startWrite(std::ptrdiff_t firstPieceSlot, std::size_t pieces)
{
    closeFile();
    known.reset();
    firstSlot = firstPieceSlot;
    pieceCount = pieces;
}

void QueuedFile::closeFile()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    ready = nullptr;
}

void QueuedFile::finished()
{
    // Pieces libzip did not ask for (a stop) must not hold memory.
    for (; firstSlot >= 0 && piece < pieceCount; ++piece)
        writer->m_precompressor->release(std::size_t(firstSlot) + piece);
    closeFile();
    writer->fileWritten(bytesRead);
}

zip_int64_t QueuedFile::failWith(int zipCode, int systemErrno)
{
    // libzip gets this error back through ZIP_SOURCE_ERROR, and the writer sees the failed flag
    // after zip_close fails.
    zip_error_set(&error, zipCode, systemErrno);
    failed = true;
    return -1;
}

const ZipPrecompressor::Result& QueuedFile::pieceResult(std::size_t pieceIndex)
{
    // A file's pieces take consecutive slots from firstSlot; this blocks until the piece is
    // deflated.
    return writer->m_precompressor->wait(std::size_t(firstSlot) + pieceIndex);
}

zip_int64_t QueuedFile::open()
{
    closeFile();
    bytesRead = 0;
    // In precompressed mode nothing is opened here; read errors arrive with the piece results.
    if (firstSlot >= 0) {
        piece = 0;
        position = 0;
        crcSoFar = 0;
        return 0;
    }
    // Non-blocking, so that a fifo put in the file's place cannot hang the write.
    fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return failWith(ZIP_ER_OPEN, errno);
    struct stat sb
    {
    };
    if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode))
        return failWith(ZIP_ER_OPEN, S_ISREG(sb.st_mode) ? errno : EINVAL);
    return 0;
}

zip_int64_t QueuedFile::readDeflated(void* data, zip_uint64_t length)
{
    // Each call copies at most `length` bytes from the current piece; returning 0 once all pieces
    // are used tells libzip the data has ended.
    while (piece < pieceCount) {
        if (!ready) {
            const ZipPrecompressor::Result& result = pieceResult(piece);
            if (result.systemErrno != 0)
                return failWith(piece == 0 ? ZIP_ER_OPEN : ZIP_ER_READ, result.systemErrno);
            ready = &result;
            position = 0;
        }
        const auto n = std::min<qsizetype>(qsizetype(length), ready->deflated.size() - position);
        if (n > 0) {
            std::memcpy(data, ready->deflated.constData() + position, std::size_t(n));
            position += n;
            return n;
        }
        // Joins the CRCs: with pieces of 2 MiB and 100 bytes, crcSoFar becomes crc32_combine(crc
        // of the first, crc of the second, 100), the CRC of the whole file.
        crcSoFar = piece == 0
                       ? ready->crc
                       : std::uint32_t(crc32_combine(crcSoFar, ready->crc, z_off_t(ready->size)));
        bytesRead += ready->size;
        ready = nullptr;
        writer->m_precompressor->release(std::size_t(firstSlot) + piece);
        // stat() gave the ordered size and no CRC for a file of several pieces; after this, a
        // later stat() reports the bytes actually read.
        if (++piece == pieceCount && known) {
            // Only now are the true size and checksum known.
            known->size = bytesRead;
            known->crc = crcSoFar;
        }
    }
    return 0;
}

zip_int64_t QueuedFile::read(void* data, zip_uint64_t length)
{
    if (firstSlot >= 0)
        return readDeflated(data, length);
    for (;;) {
        // A return of 0 is the end of the file; EINTR is retried.
        const ssize_t n = ::read(fd, data, length);
        if (n >= 0) {
            bytesRead += n;
            return n;
        }
        if (errno != EINTR)
            return failWith(ZIP_ER_READ, errno);
    }
}

bool QueuedFile::learnFacts()
{
    if (known)
        return true;
    if (firstSlot >= 0) {
        // The first piece tells whether the file can be read at all; a file of
        // one piece is known whole.
        const ZipPrecompressor::Result& first = pieceResult(0);
        if (first.systemErrno != 0) {
            failWith(ZIP_ER_OPEN, first.systemErrno);
            return false;
        }
        // One piece gives its size, deflated size and CRC at once; for example, 5 MiB in 2 MiB
        // pieces is three pieces, so only the ordered size is known until the last piece is read.
        if (pieceCount == 1)
            known = FileFacts{first.size, first.mtime, true, first.deflated.size(), first.crc};
        else
            known = FileFacts{orderedSize, first.mtime, true, -1, std::nullopt};
        return true;
    }
    struct stat sb
    {
    };
    // stat() can come before open(), so the path is used when there is no descriptor.
    if ((fd >= 0 ? ::fstat(fd, &sb) : ::stat(nativePath.constData(), &sb)) != 0) {
        failWith(ZIP_ER_OPEN, errno);
        return false;
    }
    known = FileFacts{sb.st_size, sb.st_mtime, false, -1, std::nullopt};
    return true;
}

zip_int64_t QueuedFile::stat(void* data, zip_uint64_t length)
{
    auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error);
    if (!st || !learnFacts())
        return -1;
    zip_stat_init(st);
    st->size = zip_uint64_t(known->size);
    st->mtime = known->mtime;
    st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
    // Marking the data as deflated makes libzip copy the bytes instead of compressing them again.
    if (known->deflated) {
        // Already deflated: libzip writes the bytes as they are.
        st->comp_method = ZIP_CM_DEFLATE;
        st->valid |= ZIP_STAT_COMP_METHOD;
        // Compressed size and CRC are given only when known; otherwise libzip finds them from the
        // data.
        if (known->deflatedSize >= 0) {
            st->comp_size = zip_uint64_t(known->deflatedSize);
            st->valid |= ZIP_STAT_COMP_SIZE;
        }
        if (known->crc) {
            st->crc = *known->crc;
            st->valid |= ZIP_STAT_CRC;
        }
    }
    return sizeof(zip_stat_t);
}

zip_int64_t queuedFileSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* file = static_cast<QueuedFile*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        return file->open();
    case ZIP_SOURCE_READ:
        return file->read(data, length);
    case ZIP_SOURCE_CLOSE:
        file->finished();
        return 0;
    case ZIP_SOURCE_STAT:
        return file->stat(data, length);
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&file->error, data, length);
    // Nothing is freed here: the writer's m_files owns each QueuedFile.
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // -1 ends the list of commands.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
    default:
        zip_error_set(&file->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace mirtavel
