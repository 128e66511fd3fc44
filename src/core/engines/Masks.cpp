/*
 * Turns an extension entry's text into its folder part and its extension part.
 */
#include "engines/Masks.h"

#include "engines/MirrorPaths.h"

namespace mirtavel {

QString MaskFolder(const QString& text)
{
    if (text.isEmpty())
        return QString();
    const qsizetype star = text.indexOf(QLatin1Char('*'));
    if (star >= 0)
        return text.left(star);
    return withTrailingSeparator(text);
}

QString MaskExt(const QString& text)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    // The dot may sit in a folder name: "/u/a.b/f.txt" yields "B/F.TX".
    return text.mid(dot + 1, 6).trimmed().toUpper();
}

} // namespace mirtavel
