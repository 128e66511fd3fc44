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

} // namespace mirtavel
