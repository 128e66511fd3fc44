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

// The extension an extension entry asks for: what follows "*." in its last
// part, trimmed and in upper case ("/docs/rel.2/*.txt" gives "TXT",
// "*.tar.gz" gives "TAR.GZ"). Empty when the entry has no "*.".
QString entryExtension(const QString& entry);

// An excluded extension as users write it ("tmp", ".tmp", "*.tmp", "TMP"),
// bare and in upper case: "TMP". Empty for a blank text.
QString bareExtension(const QString& text);

// Whether a bare extension is one a file name can end in: letters, digits,
// "_", "-" and inner dots ("TAR.GZ"), nothing else.
bool isPlainExtension(const QString& extension);

// Whether a file name ends in "." and the extension, in any letter case:
// "notes.v2.tmp" and ".hidden.tmp" have the extension "TMP".
bool hasExtension(const QString& fileName, const QString& extension);

} // namespace mirtavel
