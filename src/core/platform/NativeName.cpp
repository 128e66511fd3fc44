/*
 * Converts between file-name bytes and text that can hold any bytes. nameFromNative decodes valid
 * UTF-8 and maps each byte outside it to U+DC00 plus that byte. nativeName turns those characters
 * back into the single bytes and encodes the rest as UTF-8, so a round trip gives the same bytes.
 */
#include "core/platform/NativeName.h"

#include <algorithm>

namespace mirtavel {

namespace {

// Only 0x80 to 0xff are ever added, since bytes below 0x80 always decode as ASCII.
constexpr char16_t kRawByteBase = 0xdc00; // + a byte from 0x80 to 0xff

// The code point of the valid UTF-8 sequence at the start of `bytes` and its
// length; a length of 0 when the sequence is not valid (overlong forms and
// surrogates included).
struct Sequence
{
    char32_t codePoint = 0;
    qsizetype length = 0;
};

Sequence sequenceAt(const unsigned char* bytes, qsizetype left)
{
    const unsigned lead = bytes[0];
    if (lead < 0x80)
        return {lead, 1};
    qsizetype length = 0;
    char32_t codePoint = 0;
    char32_t smallest = 0;
    // Lead bytes 0xc0 and 0xc1 are left out because every two-byte form they start is overlong.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        codePoint = lead & 0x1f;
        smallest = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        codePoint = lead & 0x0f;
        smallest = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        codePoint = lead & 0x07;
        smallest = 0x10000;
    } else {
        // A stray continuation byte (0x80 to 0xbf) or a lead above 0xf4 starts no valid sequence.
        return {};
    }
    if (left < length)
        return {};
    for (qsizetype i = 1; i < length; ++i) {
        if ((bytes[i] & 0xc0) != 0x80)
            return {};
        codePoint = codePoint << 6 | (bytes[i] & 0x3f);
    }
    // The decoded value must need its length: "\xe0\x80\x80" decodes to 0, below 0x800, so it is
    // overlong and invalid.
    if (codePoint < smallest || codePoint > 0x10ffff ||
        (codePoint >= 0xd800 && codePoint <= 0xdfff))
        return {};
    return {codePoint, length};
}

bool isRawByte(QStringView name, qsizetype i)
{
    const char16_t c = name.at(i).unicode();
    // A low surrogate after a high surrogate is half of a real pair, not a raw byte.
    return c >= kRawByteBase + 0x80 && c <= kRawByteBase + 0xff &&
           (i == 0 || !name.at(i - 1).isHighSurrogate());
}

} // namespace

QString nameFromNative(QByteArrayView bytes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    // Pure ASCII is the same in Latin-1 and UTF-8, so the decoding loop is skipped.
    if (std::all_of(data, data + size, [](unsigned char c) { return c < 0x80; }))
        return QString::fromLatin1(bytes.data(), size);
    QString name;
    name.reserve(size);
    for (qsizetype i = 0; i < size;) {
        const Sequence sequence = sequenceAt(data + i, size - i);
        if (sequence.length == 0) {
            // Only the first byte of a bad sequence becomes raw; decoding resumes at the next
            // byte, so "\xc3(" gives U+DCC3 and '('.
            name.append(QChar(char16_t(kRawByteBase + data[i])));
            ++i;
            continue;
        }
        // fromUcs4 gives two UTF-16 units for code points above U+FFFF.
        for (const char16_t unit : QChar::fromUcs4(sequence.codePoint))
            name.append(QChar(unit));
        i += sequence.length;
    }
    return name;
}

QByteArray nativeName(QStringView name)
{
    if (!holdsRawBytes(name))
        return name.toUtf8();
    QByteArray bytes;
    // Three bytes per unit is the most UTF-8 needs for one UTF-16 unit.
    bytes.reserve(name.size() * 3);
    qsizetype textStart = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!isRawByte(name, i))
            continue;
        // The text between raw bytes is encoded as UTF-8, then the raw character is written back
        // as its single byte.
        bytes += name.sliced(textStart, i - textStart).toUtf8();
        bytes += char(name.at(i).unicode() - kRawByteBase);
        textStart = i + 1;
    }
    bytes += name.sliced(textStart).toUtf8();
    return bytes;
}

bool holdsRawBytes(QStringView name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isRawByte(name, i))
            return true;
    }
    return false;
}

} // namespace mirtavel
