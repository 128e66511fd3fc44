#pragma once

#include "engines/ZipPrecompressor.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <ctime>
#include <optional>
#include <zip.h>

namespace mirtavel {

class ZipArchiveWriter;

// One file of the archive, read by libzip through queuedFileSource only while the
// archive is written. Failures are kept here so that close() can tell which
// file broke the write and leave it out.
struct QueuedFile
{
    ZipArchiveWriter* writer = nullptr;
    QString sourcePath;
    QByteArray nativePath;
    QString entryName;
    zip_int64_t index = -1;
    std::int64_t orderedSize = 0;
    bool failed = false;
    zip_error_t error{};

    // State of one write: the file read directly, or its data deflated ahead
    // by the precompressor in pieces firstSlot to firstSlot + pieceCount - 1.
    int fd = -1;
    std::int64_t bytesRead = 0;
    std::ptrdiff_t firstSlot = -1;
    std::size_t pieceCount = 0;
    std::size_t piece = 0; // the piece being handed to libzip
    const ZipPrecompressor::Result* ready = nullptr;
    qsizetype position = 0;
    std::uint32_t crcSoFar = 0;
    struct FileFacts
    {
        std::int64_t size = 0;
        std::time_t mtime = 0;
        bool deflated = false;
        std::int64_t deflatedSize = -1; // -1 until known
        std::optional<std::uint32_t> crc;
    };
    std::optional<FileFacts> known;

    QueuedFile() { zip_error_init(&error); }
    ~QueuedFile();
    QueuedFile(const QueuedFile&) = delete;
    QueuedFile& operator=(const QueuedFile&) = delete;

    // Before each attempt to write the archive; without pieces the file is
    // read as it is written.
    void startWrite(std::ptrdiff_t firstPieceSlot, std::size_t pieces);
    void closeFile();
    void finished();
    zip_int64_t failWith(int zipCode, int systemErrno);
    const ZipPrecompressor::Result& pieceResult(std::size_t pieceIndex);
    zip_int64_t readDeflated(void* data, zip_uint64_t length);
    zip_int64_t open();
    zip_int64_t read(void* data, zip_uint64_t length);

    // libzip asks several times per write; the file is looked at once.
    bool learnFacts();

    zip_int64_t stat(void* data, zip_uint64_t length);
};

// The libzip source of a queued file; `state` is the QueuedFile.
zip_int64_t queuedFileSource(void* state, void* data, zip_uint64_t length,
                             zip_source_cmd_t command);

} // namespace mirtavel
