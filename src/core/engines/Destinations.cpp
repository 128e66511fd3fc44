/*
 * Checks a backup destination before a run and gives it its version suffix. DriveFileSystem cleans
 * the path, refuses a removable-media folder that has no mount of its own, resolves symbolic links
 * and picks the deepest mount that holds the path. CheckDestino logs the file system found and
 * rejects CD file systems, then rewrites job.Destino through versionedDestino using the clock's
 * date.
 */
#include "engines/Destinations.h"

#include "engines/MirrorPaths.h"
#include "text/Texts.h"

#include <QDir>
#include <QFileInfo>
#include <array>
#include <ctime>

namespace mirtavel {

namespace {

// Whether `path` is `folder` or lies below it.
bool isAtOrBelow(const QString& path, const QString& folder)
{
    // Every absolute path lies below "/".
    if (folder == QLatin1String("/"))
        return true;
    // The separator check keeps "/mnt/usb2" from counting as below "/mnt/usb".
    return path == folder ||
           (path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/'));
}

// A destination below a folder of removable media must lie on a mount of its own
// below that folder; otherwise the medium is absent and the backup would fill
// the system disk.
QString missingMedium(const QString& destination, const std::vector<MountPoint>& mounts)
{
    static const std::array<QLatin1String, 3> mediaFolders{
        QLatin1String("/run/media"), QLatin1String("/media"), QLatin1String("/mnt")};
    for (const QLatin1String folder : mediaFolders) {
        const QString root(folder);
        // The media folder itself is not treated as a removable destination; only paths below it
        // are.
        if (destination == root || !isAtOrBelow(destination, root))
            continue;
        for (const MountPoint& mount : mounts) {
            // A disk mounted on the media folder itself (mount /dev/sdb1 /mnt) counts.
            if (isAtOrBelow(mount.path, root) && isAtOrBelow(destination, mount.path))
                return QString();
        }
        return QStringLiteral("%1: the removable medium is not mounted").arg(destination);
    }
    return QString();
}

// The path with the links of its existing part resolved; the part that does not
// exist yet is kept as written. Its mount is that of the nearest existing folder.
QString resolvedPath(const QString& path)
{
    QString existing = path;
    // Walks up to the nearest existing folder; "/" ends the walk.
    while (!QFileInfo(existing).isDir() && existing != QLatin1String("/"))
        existing = QFileInfo(existing).path();
    // canonicalFilePath resolves links and is empty for a path that does not exist, in which case
    // the unresolved path is kept.
    QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = existing;
    const QString tail = path.mid(existing.size());
    // For example, "/mnt/link/new", where "/mnt/link" links to "/media/usb" and "new" is missing,
    // gives "/media/usb/new".
    return QDir::cleanPath(canonical + QLatin1Char('/') + tail);
}

// The log text N, or nothing when no language is in force.
QString logText(int number)
{
    try {
        return ResText(number);
    } catch (const MissingText&) {
        return QString();
    }
}

} // namespace

DriveExamination DriveFileSystem(const QString& destino, const MountTable& mounts)
{
    if (destino.trimmed().isEmpty())
        return {QString(), QStringLiteral("no destination")};
    // A path that uses backslashes cannot name a drive on this system.
    if (separatorOf(destino) == QLatin1Char('\\'))
        return {QString(), QStringLiteral("%1: no such drive here").arg(destino)};
    if (!destino.startsWith(QLatin1Char('/')))
        return {QString(), QStringLiteral("%1: not an absolute path").arg(destino)};
    const std::vector<MountPoint> table = mounts.mounts();
    if (table.empty())
        return {QString(), QStringLiteral("the mount table cannot be read")};
    const QString destination = QDir::cleanPath(destino);
    // This check runs on the path as written, before links are resolved.
    if (QString missing = missingMedium(destination, table); !missing.isEmpty())
        return {QString(), missing};

    const QString folder = resolvedPath(destination);
    const MountPoint* holder = nullptr;
    for (const MountPoint& mount : table) {
        // The longest matching mount wins, and on a tie the later entry in the table wins. For
        // example, "/mnt/usb/bk" with mounts "/" and "/mnt/usb" picks "/mnt/usb".
        if (isAtOrBelow(folder, mount.path) &&
            (!holder || mount.path.size() >= holder->path.size()))
            holder = &mount;
    }
    if (!holder)
        return {QString(), QStringLiteral("%1: on no mounted file system").arg(destino)};
    // iso9660 is reported as "CDFS", which CheckDestino refuses.
    if (holder->fileSystem == QLatin1String("iso9660"))
        return {QStringLiteral("CDFS"), QString()};
    return {holder->fileSystem, QString()};
}

MediaCheck CheckDestino(BackUpJob& job, LogMe& log, const Clock& clock, const MountTable& mounts)
{
    // Network and backslash paths skip the examination and only get the suffix.
    if (!isNetworkPath(job.Destino) && !job.Destino.startsWith(QLatin1Char('\\'))) {
        const DriveExamination drive = DriveFileSystem(job.Destino, mounts);
        if (!drive.ok())
            return {false, drive.error};
        if (drive.fileSystem == QLatin1String("CDBLANK")) {
            log.SaveToLog(logText(252), job.Nome, kLogError);
            return {false, QString()};
        }
        if (drive.fileSystem == QLatin1String("CDFS")) {
            log.SaveToLog(logText(253), job.Nome, kLogError);
            return {false, QString()};
        }
        log.SaveToLog(logText(266) + drive.fileSystem, job.Nome, kLogInformation);
    }
    // job.Destino is rewritten in place, so each call adds another suffix.
    job.Destino = versionedDestino(job.Destino, job.Versions, clock.now().date());
    return {true, QString()};
}

QString versionedDestino(const QString& destino, int versions, const QDate& date)
{
    QString tag;
    QString plain;
    if (versions == 1) {
        tag = weekdayName(date);
        plain = QString::number(weekdayNumber(date));
    } else if (versions == 2) {
        // With versions 2 the tag is the day of the month.
        tag = plain = QString::number(date.day());
    } else {
        return destino;
    }
    // The extension is matched in any case but written as ".ZIP": "bk.zip" on the 7th with
    // versions 2 gives "bk_7.ZIP".
    if (destino.right(4).toUpper() == QLatin1String(".ZIP"))
        return destino.chopped(4) + QLatin1Char('_') + tag + QLatin1String(".ZIP");
    if (destino.endsWith(QLatin1Char('/')) || destino.endsWith(QLatin1Char('\\')))
        return destino.chopped(1) + QLatin1Char('_') + tag + destino.back();
    // Otherwise the number is appended with no separator: "/mnt/bk" on the 7th gives "/mnt/bk7";
    // with versions 1 it is weekdayNumber's value, not the name.
    return destino + plain;
}

QString weekdayName(const QDate& date)
{
    std::tm moment{};
    moment.tm_year = date.year() - 1900;
    moment.tm_mon = date.month() - 1;
    moment.tm_mday = date.day();
    // Qt counts Monday 1 to Sunday 7, and % 7 turns Sunday into tm's 0.
    moment.tm_wday = date.dayOfWeek() % 7;
    moment.tm_hour = 12;
    char name[128];
    // %A gives the weekday in the process's time locale; a name longer than the buffer makes
    // strftime return 0 and the result empty.
    const size_t length = std::strftime(name, sizeof name, "%A", &moment);
    return QString::fromLocal8Bit(name, static_cast<qsizetype>(length));
}

} // namespace mirtavel
