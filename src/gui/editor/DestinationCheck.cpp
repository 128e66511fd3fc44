/*
 * Tells whether a job's destination lies inside one of its sources, returning the local path of
 * the first such source or an empty text. Paths are compared after links are resolved, so a link
 * or ".." cannot hide an overlap. Relative and network paths on either side are never compared.
 */
#include "gui/editor/DestinationCheck.h"

#include "core/engines/destinations/MirrorPaths.h"
#include "core/engines/sources/Masks.h"

#include <QDir>
#include <QFileInfo>

namespace mirtavel::gui {

namespace {

// A local absolute path, cleaned and with its links resolved where it exists.
QString comparable(const QString& path)
{
    // A relative or network path gives an empty text, and an empty text takes no part in any
    // comparison.
    if (!path.startsWith(QLatin1Char('/')) || isNetworkPath(path))
        return QString();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist yet, so such a folder is compared
    // in its cleaned form.
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

bool isAtOrBelow(const QString& path, const QString& folder)
{
    // The root holds every path.
    if (folder == QLatin1String("/"))
        return true;
    // The added "/" keeps "/data2" from counting as inside "/data".
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

QString sourceHoldingDestination(const QString& destino, bool zip,
                                 const QList<SourceEntry>& sources, const QString& documentsFolder)
{
    // For a ZIP the archive's full name is built with ZipFileName, and the folder that holds it is
    // what gets compared.
    const QString target =
        zip ? QFileInfo(ZipFileName(destino, 0, documentsFolder)).path() : destino;
    const QString backup = comparable(target);
    if (backup.isEmpty())
        return QString();
    for (const SourceEntry& source : sources) {
        QString folder;
        // Only "folder" and "ext" sources give a folder; any other kind leaves it empty, and
        // comparable then rejects it.
        if (source.kind == QLatin1String("folder"))
            folder = source.local;
        else if (source.kind == QLatin1String("ext"))
            folder = MaskFolder(source.local);
        const QString compared = comparable(folder);
        if (!compared.isEmpty() && isAtOrBelow(backup, compared))
            return source.local;
    }
    return QString();
}

} // namespace mirtavel::gui
