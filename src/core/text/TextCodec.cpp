/*
 * Converts between bytes and QString in three ways. Windows-1252 uses a 32-entry table for the
 * bytes 0x80 to 0x9F. A UTF-8 decode falls back to Windows-1252 when it meets invalid bytes. File
 * names are decoded so that each byte outside a valid UTF-8 sequence becomes a lone surrogate, and
 * encodeFileName turns each such surrogate back into its byte.
 */
#include "core/text/TextCodec.h"

#include <QStringDecoder>
#include <array>

namespace mirtavel {

namespace {

// Code points of the bytes 0x80 to 0x9F; 0 marks the five unassigned bytes.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The table index is the byte minus 0x80; a zero entry, like any byte outside the range, maps to
// the same code point as the byte.
char16_t windows1252ToUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F) {
        const char16_t mapped = kHighControls[byte - 0x80];
        return mapped ? mapped : char16_t(byte);
    }
    return char16_t(byte);
}

} // namespace

QString decodeWindows1252(const QByteArray& bytes)
{
    QString text;
    decodeWindows1252Into(bytes, text);
    return text;
}

void decodeWindows1252Into(QByteArrayView bytes, QString& text)
{
    // Each byte gives exactly one UTF-16 unit, so the text is sized once and filled in place.
    text.resize(bytes.size());
    QChar* out = text.data();
    for (const char c : bytes)
        *out++ = QChar(windows1252ToUnicode(static_cast<unsigned char>(c)));
}

QByteArray encodeWindows1252(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        // ASCII and 0xA0 to 0xFF are the same in both sets and pass through as one byte; any other
        // character is searched for in the table.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes.append(static_cast<char>(u));
            continue;
        }
        char out = '?';
        for (std::size_t i = 0; i < kHighControls.size(); ++i) {
            if (kHighControls[i] == u && u != 0) {
                // A character found in the table becomes 0x80 plus its index, so a character the
                // table lacks stays "?".
                out = static_cast<char>(0x80 + i);
                break;
            }
        }
        bytes.append(out);
    }
    return bytes;
}

QString decodeUtf8OrWindows1252(const QByteArray& bytes)
{
    // A stateless decoder sees the whole array in one call, so a sequence cut off at the end
    // counts as an error rather than being held back.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return decodeWindows1252(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

namespace {

// Adding a byte of 0x80 to 0xFF gives U+DC80 to U+DCFF. Bytes below 0x80 are always valid on their
// own and are never escaped.
constexpr char16_t kEscapeBase = 0xDC00;

bool isEscapedByte(char16_t u)
{
    return u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF;
}

// The length of the valid UTF-8 sequence at `at`, or 0 when it is not one.
qsizetype validSequence(const QByteArray& bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes.at(i)); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    char32_t code = 0;
    char32_t least = 0;
    // The leads 0xC0 and 0xC1 could only start overlong forms, and 0xF5 and above would pass
    // U+10FFFF, so both fall to the else branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    // A sequence running past the end is invalid, so a name cut inside a character escapes each of
    // its remaining bytes one by one.
    if (at + length > bytes.size())
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // This rejects overlong forms (E0 80 80 gives 0, below 0x800), values past U+10FFFF (F4 90 80
    // 80 gives 0x110000) and surrogates (ED A0 80 gives 0xD800), so valid input never yields an
    // escape unit.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QString decodeFileName(const QByteArray& native)
{
    QString name;
    name.reserve(native.size());
    // runStart marks the start of the current valid run, which goes through fromUtf8 whole when an
    // invalid byte or the end is reached.
    qsizetype runStart = 0;
    qsizetype i = 0;
    while (i < native.size()) {
        const qsizetype length = validSequence(native, i);
        if (length > 0) {
            i += length;
            continue;
        }
        name += QString::fromUtf8(native.constData() + runStart, i - runStart);
        // For example, the bytes 61 FF 62 give "a", U+DCFF and "b".
        name += QChar(char16_t(kEscapeBase + static_cast<unsigned char>(native.at(i))));
        runStart = ++i;
    }
    name += QString::fromUtf8(native.constData() + runStart, native.size() - runStart);
    return name;
}

QByteArray encodeFileName(const QString& name)
{
    // A name with no escaped bytes is plain UTF-8.
    if (!holdsInvalidBytes(name))
        return name.toUtf8();
    QByteArray native;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name.at(i).unicode();
        // A unit in the escape range right after a high surrogate is the low half of a real pair
        // (U+10080 is D800 DC80), not an escaped byte, so it stays in the run as text.
        if (!isEscapedByte(u) || (i > 0 && name.at(i - 1).isHighSurrogate()))
            continue;
        native += QStringView(name).mid(runStart, i - runStart).toUtf8();
        // Subtracting the base restores the original byte, 0x80 to 0xFF.
        native += static_cast<char>(u - kEscapeBase);
        runStart = i + 1;
    }
    native += QStringView(name).mid(runStart).toUtf8();
    return native;
}

bool holdsInvalidBytes(const QString& name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isEscapedByte(name.at(i).unicode()) && (i == 0 || !name.at(i - 1).isHighSurrogate()))
            return true;
    }
    return false;
}

} // namespace mirtavel
