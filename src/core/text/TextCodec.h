#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace mirtavel {

// UTF-8 when the bytes are valid UTF-8 (a byte order mark is dropped), else Windows-1252.
QString decodeUtf8OrWindows1252(const QByteArray& bytes);

QString decodeWindows1252(const QByteArray& bytes);
// The same into `text`, whose buffer is reused when large enough.
void decodeWindows1252Into(QByteArrayView bytes, QString& text);
// Characters that Windows-1252 cannot hold become "?".
QByteArray encodeWindows1252(const QString& text);

// File names as the system holds them, bytes that need not be UTF-8. A name
// that is valid UTF-8 decodes as usual; each byte of an invalid sequence
// becomes the lone surrogate U+DC80 to U+DCFF, which no valid name can give, so
// that encoding gives back the very bytes and such a file can still be opened.
QString decodeFileName(const QByteArray& native);
QByteArray encodeFileName(const QString& name);
// Whether a decoded name came from bytes that are not valid UTF-8.
bool holdsInvalidBytes(const QString& name);

} // namespace mirtavel
