/*
 * Builds the byte records of a zip archive from a ZipEntryRecord: each entry's local header and
 * central directory header, and the end of the central directory. A small builder, Bytes, appends
 * each field low byte first. The local and central headers take their version, flags, method,
 * checksum, time and shared extras from the same helpers, so the two headers agree. Zip64 fields
 * are added when sizes, offsets or the entry count reach the largest value a classic field holds.
 */
#include "core/engines/zip/ZipFormat.h"

#include <ctime>
#include <sys/stat.h>

namespace mirtavel {

namespace {

// A classic field holding this value tells readers to look in the zip64 extra, so any value equal
// to it or above it must go there.
constexpr std::uint32_t kMax32 = 0xffffffffu;
constexpr std::uint16_t kMethodStore = 0;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint16_t kMethodAes = 99;
constexpr std::uint16_t kMadeByUnix = (3 << 8) | 63;
constexpr std::uint16_t kFlagEncrypted = 1 << 0;
constexpr std::uint16_t kFlagDeflateBest = 1 << 1;
constexpr std::uint16_t kFlagDeflateFast = 1 << 2;
constexpr std::uint16_t kFlagUtf8 = 1 << 11;
constexpr std::uint32_t kDosFolder = 0x10;
// AE-2 leaves out the checksum, which would tell too much of a tiny file.
constexpr std::uint64_t kSmallestAe1Size = 20;

class Bytes
{
public:
    // Fields are little-endian: u16(0x5455) appends 0x55 and then 0x54, and u32(1) appends 01 00
    // 00 00.
    Bytes& u16(std::uint64_t v) { return put(v, 2); }
    Bytes& u32(std::uint64_t v) { return put(v, 4); }
    Bytes& u64(std::uint64_t v) { return put(v, 8); }
    Bytes& raw(const QByteArray& bytes)
    {
        m_bytes += bytes;
        return *this;
    }
    // Moves the bytes out, so each builder yields one record.
    QByteArray take() { return std::move(m_bytes); }

private:
    Bytes& put(std::uint64_t v, int length)
    {
        for (int i = 0; i < length; ++i, v >>= 8)
            m_bytes.append(static_cast<char>(v & 0xff));
        return *this;
    }
    QByteArray m_bytes;
};

bool offsetNeeds64(const ZipEntryRecord& entry)
{
    // An offset equal to 0xffffffff also needs zip64, because that value is the marker itself.
    return entry.localOffset >= kMax32;
}

bool sizesNeed64(const ZipEntryRecord& entry)
{
    // zip64Sizes also forces the sizes into the central zip64 extra, so the central header agrees
    // with a local header that already wrote them there.
    return entry.zip64Sizes || entry.size >= kMax32 || entry.compressedSize >= kMax32;
}

std::uint16_t versionNeeded(const ZipEntryRecord& entry)
{
    // Encryption wins. An AES entry that also needs zip64 still reports 51.
    if (entry.encrypted)
        return 51;
    if (sizesNeed64(entry) || offsetNeeds64(entry))
        return 45;
    return 20;
}

std::uint16_t flags(const ZipEntryRecord& entry)
{
    std::uint16_t value = entry.textName ? kFlagUtf8 : 0;
    if (entry.encrypted)
        value |= kFlagEncrypted;
    // Levels 1 and 2 set the fast flag and 8 and above set the best flag. A level from 3 to 7 sets
    // neither, which readers take as normal.
    if (entry.deflated && entry.deflateLevel <= 2)
        value |= kFlagDeflateFast;
    else if (entry.deflated && entry.deflateLevel >= 8)
        value |= kFlagDeflateBest;
    return value;
}

std::uint16_t method(const ZipEntryRecord& entry)
{
    if (entry.encrypted)
        return kMethodAes;
    return entry.deflated ? kMethodDeflate : kMethodStore;
}

bool aesCarriesChecksum(const ZipEntryRecord& entry)
{
    // An entry of 20 bytes or more is AE-1 and keeps its CRC. A smaller one is AE-2, so
    // storedChecksum writes 0 in place of its CRC.
    return entry.size >= kSmallestAe1Size;
}

std::uint32_t storedChecksum(const ZipEntryRecord& entry)
{
    return !entry.encrypted || aesCarriesChecksum(entry) ? entry.crc : 0;
}

// MS-DOS time and date, local time, as every reader understands them.
std::uint32_t dosDateTime(std::time_t mtime)
{
    std::tm t{};
    // Times outside the range the format holds are clamped to its first or last value. Seconds are
    // halved, so 14:37:45 becomes 14<<11 | 37<<5 | 22 = 29878, and odd seconds are rounded down.
    if (!localtime_r(&mtime, &t) || t.tm_year < 80)
        return (1 << 5 | 1) << 16; // 1980-01-01
    if (t.tm_year > 207)
        return std::uint32_t((127 << 9 | 12 << 5 | 31) << 16 | (23 << 11 | 59 << 5 | 29));
    const auto date = std::uint32_t((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
    const auto time = std::uint32_t(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
    return date << 16 | time;
}

// The Unix type and bits, and the MS-DOS folder bit that readers on other
// systems go by.
std::uint64_t externalAttributes(const ZipEntryRecord& entry)
{
    // The Unix mode fills the upper 16 bits. A folder mode such as 040755 also gets 0x10 in the
    // low byte.
    return std::uint64_t(entry.mode) << 16 | (S_ISDIR(entry.mode) ? kDosFolder : 0);
}

// Extras both headers share: the modification time in UTC seconds, and the
// encryption and real method of an AES entry.
QByteArray commonExtras(const ZipEntryRecord& entry)
{
    Bytes extra;
    // The UTC timestamp extra is written only when mtime fits a signed 32-bit field. Outside that
    // range, readers have only the DOS time.
    if (entry.mtime >= 0 && entry.mtime <= 0x7fffffff)
        extra.u16(0x5455).u16(5).raw(QByteArray(1, '\1')).u32(std::uint64_t(entry.mtime));
    if (entry.encrypted) {
        // Field order: the AE-1 or AE-2 variant, the vendor mark, strength 3, then the real
        // method, which the header hides behind method 99.
        extra.u16(0x9901).u16(7).u16(aesCarriesChecksum(entry) ? 1 : 2).raw("AE");
        extra.raw(QByteArray(1, '\3')).u16(entry.deflated ? kMethodDeflate : kMethodStore);
    }
    return extra.take();
}

} // namespace

QByteArray localHeader(const ZipEntryRecord& entry)
{
    Bytes extra;
    // Only when zip64Sizes is set do the local header's 32-bit sizes become markers, with the real
    // sizes in this extra.
    if (entry.zip64Sizes)
        extra.u16(1).u16(16).u64(entry.size).u64(entry.compressedSize);
    extra.raw(commonExtras(entry));
    const QByteArray extras = extra.take();
    const std::uint32_t when = dosDateTime(entry.mtime);
    Bytes header;
    header.u32(0x04034b50).u16(versionNeeded(entry)).u16(flags(entry)).u16(method(entry));
    header.u16(when & 0xffff).u16(when >> 16).u32(storedChecksum(entry));
    header.u32(entry.zip64Sizes ? kMax32 : entry.compressedSize);
    header.u32(entry.zip64Sizes ? kMax32 : entry.size);
    header.u16(std::uint64_t(entry.name.size())).u16(std::uint64_t(extras.size()));
    return header.raw(entry.name).raw(extras).take();
}

QByteArray centralHeader(const ZipEntryRecord& entry)
{
    const bool sizes64 = sizesNeed64(entry);
    const bool offset64 = offsetNeeds64(entry);
    Bytes extra;
    if (sizes64 || offset64) {
        Bytes zip64;
        if (sizes64)
            zip64.u64(entry.size).u64(entry.compressedSize);
        if (offset64)
            zip64.u64(entry.localOffset);
        const QByteArray fields = zip64.take();
        // The extra holds only the fields that need it, sizes before offset, so its length is 8,
        // 16 or 24 bytes.
        extra.u16(1).u16(std::uint64_t(fields.size())).raw(fields);
    }
    extra.raw(commonExtras(entry));
    const QByteArray extras = extra.take();
    const std::uint32_t when = dosDateTime(entry.mtime);
    Bytes header;
    header.u32(0x02014b50).u16(kMadeByUnix).u16(versionNeeded(entry)).u16(flags(entry));
    header.u16(method(entry)).u16(when & 0xffff).u16(when >> 16).u32(storedChecksum(entry));
    header.u32(sizes64 ? kMax32 : entry.compressedSize).u32(sizes64 ? kMax32 : entry.size);
    header.u16(std::uint64_t(entry.name.size())).u16(std::uint64_t(extras.size()));
    // Disk number, internal attributes and comment length are always zero.
    header.u16(0).u16(0).u16(0).u32(externalAttributes(entry));
    header.u32(offset64 ? kMax32 : entry.localOffset);
    return header.raw(entry.name).raw(extras).take();
}

QByteArray endOfCentralDirectory(std::uint64_t count, std::uint64_t offset, std::uint64_t size,
                                 const QByteArray& comment)
{
    Bytes end;
    // For example, 70000 entries need zip64. The zip64 end record and its locator then come before
    // the classic record, whose count, size and offset become markers.
    const bool needs64 = count >= 0xffff || offset >= kMax32 || size >= kMax32;
    if (needs64) {
        end.u32(0x06064b50).u64(44).u16(kMadeByUnix).u16(45).u32(0).u32(0);
        end.u64(count).u64(count).u64(size).u64(offset);
        // The locator points at offset + size, where the zip64 end record begins right after the
        // central directory, and it names one disk.
        end.u32(0x07064b50).u32(0).u64(offset + size).u32(1);
    }
    end.u32(0x06054b50).u16(0).u16(0);
    end.u16(needs64 ? 0xffff : count).u16(needs64 ? 0xffff : count);
    end.u32(needs64 ? kMax32 : size).u32(needs64 ? kMax32 : offset);
    end.u16(std::uint64_t(comment.size()));
    return end.raw(comment).take();
}

} // namespace mirtavel
