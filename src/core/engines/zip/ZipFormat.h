#pragma once

#include <QByteArray>
#include <cstdint>
#include <ctime>
#include <sys/types.h>

namespace mirtavel {

// What the archive says of one entry, in its local header and again in the
// central directory.
struct ZipEntryRecord
{
    QByteArray name;      // "/" between folders; ends with "/" for a folder
    bool textName = true; // the name is UTF-8 and marked so; else bytes left as they are
    bool deflated = false;
    int deflateLevel = 6;   // zlib's level, told in the flags
    bool encrypted = false; // WinZip AES-256
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint64_t compressedSize = 0; // salt, verifier and code included
    std::uint64_t localOffset = 0;
    mode_t mode = 0; // type and permission bits
    std::time_t mtime = 0;
    // Sizes may pass 4 GiB: the local header carries 64-bit sizes. Decided
    // before the data is written, so that the header keeps its length.
    bool zip64Sizes = false;
};

// Entries whose data may grow past this (deflate can add a little) need
// 64-bit sizes from the start.
constexpr std::uint64_t kZip64SizeThreshold = 0xff000000u;

QByteArray localHeader(const ZipEntryRecord& entry);
QByteArray centralHeader(const ZipEntryRecord& entry);
// The end records after `count` central headers of `size` bytes at `offset`.
QByteArray endOfCentralDirectory(std::uint64_t count, std::uint64_t offset, std::uint64_t size,
                                 const QByteArray& comment);

} // namespace mirtavel
