#pragma once

#include <QString>

namespace mirtavel {

// The folder part of an extension entry such as "/home/u/Docs/*.doc": the text
// before the first "*", or the whole text with a separator appended when it has
// no "*". Empty for an empty text. The caller's text is left as it is.
QString MaskFolder(const QString& text);

// The extension of a text: the characters after its first "." (of the whole
// text, folders included), at most six, trimmed and in upper case. Empty when
// the text is empty or has no ".". "a.tar.gz" gives "TAR.GZ".
QString MaskExt(const QString& text);

} // namespace mirtavel
