/*
 * Maps source file paths onto names below a backup destination or inside a ZIP archive, keeping
 * each path's own separator form. separatorOf picks the separator from the path's form.
 * mirroredHead replaces the head (drive letter, network server or local root) with a folder name,
 * and MirrorFolder and ZipEntryName build on it. MakeFolders creates local folders, and
 * ZipFileName builds the archive path.
 */
#include "core/engines/destinations/MirrorPaths.h"

#include "core/platform/NativeName.h"
#include "core/platform/UserFolders.h"

#include <filesystem>
#include <system_error>

namespace mirtavel {

namespace {

bool hasDriveHead(const QString& path)
{
    return path.size() >= 2 && path.at(0).isLetter() && path.at(1) == QLatin1Char(':');
}

bool isLocalPosix(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) && !path.startsWith(QLatin1String("//"));
}

// The head of a path replaced by the folder name that stands for it.
QString mirroredHead(const QString& path)
{
    if (path.startsWith(QLatin1String("\\\\")))
        return QLatin1String("LAN\\") + path.mid(2);
    if (path.startsWith(QLatin1String("//")))
        return QLatin1String("LAN/") + path.mid(2);
    if (isLocalPosix(path))
        return QLatin1String("Root") + path;
    return QLatin1String("Drive_") + path.left(1) + QLatin1Char('\\') + path.mid(3);
}

bool endsWithSeparator(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'));
}

} // namespace

QChar separatorOf(const QString& path)
{
    if (path.startsWith(QLatin1String("\\\\")) || hasDriveHead(path))
        return QLatin1Char('\\');
    // Backslashes alone mean the Windows form; a path mixing both separators is read with /.
    // Example: a\b gives \, but a\b/c gives /.
    if (path.contains(QLatin1Char('\\')) && !path.contains(QLatin1Char('/')))
        return QLatin1Char('\\');
    return QLatin1Char('/');
}

QString withTrailingSeparator(const QString& path)
{
    if (endsWithSeparator(path))
        return path;
    return path + separatorOf(path);
}

bool isNetworkPath(const QString& path)
{
    return path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1String("//"));
}

QString MirrorFolder(const QString& filePath)
{
    const QChar separator = separatorOf(filePath);
    const qsizetype last = filePath.lastIndexOf(separator);
    QString parent = last < 0 ? filePath : filePath.left(last);
    if (parent.isEmpty() || (hasDriveHead(parent) && parent.size() == 2))
        parent += separator; // the root: "/" or "C:\"
    QString mirrored = mirroredHead(parent);
    if (!endsWithSeparator(mirrored))
        mirrored += separator;
    return mirrored;
}

void MakeFolders(const QString& path)
{
    if (!isLocalPosix(path))
        return;
    // Errors go to the error_code, so nothing throws, and an already existing folder is no
    // failure.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(nativeName(path).toStdString()),
                                        ignored);
}

QString ZipFileName(const QString& destino, int hour, const QString& documentsFolder)
{
    // Example: destino /bk at hour 14 gives /bk/BackUp14.ZIP; an empty destino uses the documents
    // folder instead.
    if (!destino.isEmpty() && destino.contains(QLatin1Char('.')))
        return destino;
    const QString folder = destino.isEmpty() ? documentsFolder : destino;
    return withTrailingSeparator(folder) + QLatin1String("BackUp") + QString::number(hour) +
           QLatin1String(".ZIP");
}

QString ZipFileName(const QString& destino, const Clock& clock)
{
    // The documents folder is looked up only when the destination is empty.
    return ZipFileName(destino, clock.now().time().hour(),
                       destino.isEmpty() ? documentsFolder() : QString());
}

QString ZipEntryName(const QString& filePath)
{
    QString name = mirroredHead(filePath).trimmed();
    // Only a backslash-form path has its separators turned into /, so \\srv\share\a gives
    // LAN/srv/share/a; a slash-form path is left as it is.
    if (separatorOf(filePath) == QLatin1Char('\\'))
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}

} // namespace mirtavel
