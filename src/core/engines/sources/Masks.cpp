/*
 * Helpers that take the folder and extension out of extension entries, and that normalise and
 * match excluded extensions, comparing letters in upper case or case-insensitively.
 */
#include "core/engines/sources/Masks.h"

#include "core/engines/destinations/MirrorPaths.h"

#include <algorithm>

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
    // Example: "/x.y/file.txt" finds the dot inside the folder name and gives "Y/FILE".
    return text.mid(dot + 1, 6).trimmed().toUpper();
}

QString entryExtension(const QString& entry)
{
    const qsizetype star = entry.lastIndexOf(QLatin1String("*."));
    if (star < 0)
        return QString();
    const QString extension = entry.mid(star + 2).trimmed();
    if (extension.contains(QLatin1Char('/')) || extension.contains(QLatin1Char('\\')))
        return QString();
    return extension.toUpper();
}

QString bareExtension(const QString& text)
{
    QString bare = text.trimmed();
    // At most one "*" and then one "." are stripped: "**.tmp" gives "*.TMP".
    if (bare.startsWith(QLatin1Char('*')))
        bare.remove(0, 1);
    if (bare.startsWith(QLatin1Char('.')))
        bare.remove(0, 1);
    return bare.trimmed().toUpper();
}

bool isPlainExtension(const QString& extension)
{
    if (extension.isEmpty() || extension.startsWith(QLatin1Char('.')) ||
        extension.endsWith(QLatin1Char('.')))
        return false;
    // Spaces and any other punctuation make it not plain; "TAR.GZ" passes, ".GZ" and "GZ." do not.
    return std::all_of(extension.begin(), extension.end(), [](QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') ||
               c == QLatin1Char('.');
    });
}

bool hasExtension(const QString& fileName, const QString& extension)
{
    // Example: "a.tmp" with "TMP" looks for the dot at index 1. A name exactly "tmp" is too short
    // to match, while ".tmp" matches.
    if (extension.isEmpty() || fileName.size() <= extension.size())
        return false;
    return fileName.at(fileName.size() - extension.size() - 1) == QLatin1Char('.') &&
           fileName.endsWith(extension, Qt::CaseInsensitive);
}

} // namespace mirtavel
