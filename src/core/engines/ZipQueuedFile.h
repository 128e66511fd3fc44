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
    // by the precompressor (slot >= 0).
    int fd = -1;
    std::int64_t bytesRead = 0;
    std::ptrdiff_t slot = -1;
    const ZipPrecompressor::Result* ready = nullptr;
    qsizetype position = 0;
    struct FileFacts
    {
        std::int64_t size = 0;
        std::time_t mtime = 0;
        bool deflated = false;
        std::int64_t deflatedSize = 0;
        std::uint32_t crc = 0;
    };
    std::optional<FileFacts> known;

    QueuedFile() { zip_error_init(&error); }
    ~QueuedFile();
    QueuedFile(const QueuedFile&) = delete;
    QueuedFile& operator=(const QueuedFile&) = delete;

    // Before each attempt to write the archive; slot -1 reads the file itself.
    void startWrite(std::ptrdiff_t precompressorSlot);
    void closeFile();
    void finished();
    zip_int64_t failWith(int zipCode, int systemErrno);
    const ZipPrecompressor::Result* precompressed();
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
