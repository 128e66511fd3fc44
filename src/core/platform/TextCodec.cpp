/*
 * Converts between bytes and text in Windows-1252, where only 0x80 to 0x9F differ from Latin-1 and
 * are looked up in one table used both ways. Also decodes a byte buffer as UTF-8 with Windows-1252
 * as the fallback.
 */
#include "platform/TextCodec.h"

#include <QStringDecoder>
#include <array>

namespace mirtavel {

namespace {

// Code points of the bytes 0x80 to 0x9F; 0 marks the five unassigned bytes.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t windows1252ToUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F) {
        const char16_t mapped = kHighControls[byte - 0x80];
        // An unassigned byte keeps its own value as a code point, so decoding never fails.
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
    // One character per byte, so the output is sized up front and filled in place.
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
        // ASCII and 0xA0 to 0xFF are the same code points in both; anything else is searched for
        // in the table, and a miss gives '?'.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes.append(static_cast<char>(u));
            continue;
        }
        char out = '?';
        for (std::size_t i = 0; i < kHighControls.size(); ++i) {
            if (kHighControls[i] == u && u != 0) {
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
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return decodeWindows1252(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

} // namespace mirtavel
