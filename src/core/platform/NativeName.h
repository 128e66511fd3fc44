#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace mirtavel {

// File names are bytes to the system. Most are UTF-8 and read as text; a byte
// that is not part of valid UTF-8 is held as a character of its own, U+DC80
// plus the byte (a lone surrogate, which no valid name decodes to), so that
// such a name still leads to its file and is copied, archived and restored as
// the same bytes. QFile::encodeName would turn it into other bytes.

// The text of a name as the system gives it.
QString nameFromNative(QByteArrayView bytes);

// The bytes of a name or path read by nameFromNative (or typed as text).
QByteArray nativeName(QStringView name);

// Whether the name holds bytes that are not UTF-8: it cannot be stored as text.
bool holdsRawBytes(QStringView name);

} // namespace mirtavel
