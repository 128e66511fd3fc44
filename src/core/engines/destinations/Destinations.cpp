/*
 * Decides where a backup destination really lies and whether its medium can take a backup.
 * examineDestination first turns a network-form destination into the local mount path of its CIFS
 * or NFS share. It then asks DriveFileSystem which mount holds that path, refusing an absent
 * removable medium or a closed disc. After that it applies the version of the day and refuses a
 * place inside the program folder. CheckDestino wraps that examination with logging and rewrites
 * the job's destination only when the verdict is ok. Path comparisons go through isAtOrBelow on
 * cleaned paths, with links in the existing part resolved by resolvedPath.
 */
#include "core/engines/destinations/Destinations.h"

#include "core/engines/destinations/MirrorPaths.h"
#include "core/text/QuotedValue.h"
#include "core/text/Texts.h"

#include <QDir>
#include <QFileInfo>
#include <array>
#include <ctime>
#include <optional>

namespace mirtavel {

// For each media folder the destination lies strictly below, some mount must sit at or below that
// folder and also hold the destination. A mount of / never qualifies, since / is not below the
// media folder. Example: /media/usb/bk with a mount at /media/usb gives empty; with only / mounted
// it gives the message.
QString missingMedium(const QString& destination, const std::vector<MountPoint>& mounts)
{
    static const std::array<QLatin1String, 3> mediaFolders{
        QLatin1String("/run/media"), QLatin1String("/media"), QLatin1String("/mnt")};
    for (const QLatin1String folder : mediaFolders) {
        const QString root(folder);
        if (destination == root || !isAtOrBelow(destination, root))
            continue;
        for (const MountPoint& mount : mounts) {
            // A disk mounted on the media folder itself (mount /dev/sdb1 /mnt) counts.
            if (isAtOrBelow(mount.path, root) && isAtOrBelow(destination, mount.path))
                return QString();
        }
        // Returns at the first media folder holding the destination; none of the three folders
        // lies inside another, so at most one can match.
        return QStringLiteral("the removable medium is not mounted");
    }
    return QString();
}

namespace {

// Numbers of texts looked up through textOrEmpty for the disc refusals and the media log line.
constexpr int kUnformattedDiscText = 252;
constexpr int kClosedDiscText = 253;
constexpr int kValidMediaText = 266;
constexpr int kCannotTakeText = 269;

// A network path split into its server and the folders below it.
struct NetworkPath
{
    QString host;
    QStringList parts;
};

// Takes the path by value so backslashes can be turned into slashes in place. Both \\srv\share\bk
// and //srv/share/bk give host srv and parts share, bk. A bare // with no host gives nothing.
std::optional<NetworkPath> splitNetworkPath(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.startsWith(QLatin1String("//")))
        return std::nullopt;
    QStringList parts = path.mid(2).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    const QString host = parts.takeFirst();
    return NetworkPath{host, parts};
}

bool isSmbType(const QString& type)
{
    return type == QLatin1String("cifs") || type == QLatin1String("smb3") ||
           type == QLatin1String("smbfs");
}

// The server and folders a network mount was mounted from: "//srv/share" for
// CIFS, "srv:/export/path" for NFS.
std::optional<NetworkPath> shareOf(const MountPoint& mount)
{
    if (isSmbType(mount.fileSystem))
        return splitNetworkPath(mount.source);
    if (!mount.fileSystem.startsWith(QLatin1String("nfs")))
        return std::nullopt;
    // An NFS source is host:path, so a colon missing or at position 0 means no host and the mount
    // is skipped. Example: srv:/export/path gives host srv and parts export, path.
    const qsizetype colon = mount.source.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    return NetworkPath{mount.source.left(colon),
                       mount.source.mid(colon + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts)};
}

// How many leading folders of `path` the share holds, or -1 when it holds none.
qsizetype sharedPrefix(const NetworkPath& share, const NetworkPath& path, Qt::CaseSensitivity cs)
{
    // Hosts always match case-insensitively; only the folder comparison follows cs. A share with
    // more folders than the path cannot hold it. Example: share srv [export] against srv [export,
    // bk] gives 1.
    if (share.host.compare(path.host, Qt::CaseInsensitive) != 0 ||
        share.parts.size() > path.parts.size())
        return -1;
    for (qsizetype i = 0; i < share.parts.size(); ++i) {
        if (share.parts.at(i).compare(path.parts.at(i), cs) != 0)
            return -1;
    }
    return share.parts.size();
}

QString programFolderProblem(const QString& destination, const QString& programFolder)
{
    if (programFolder.isEmpty())
        return QString();
    // Both sides are resolved, so a link into or out of the program folder cannot hide the
    // overlap. An empty program folder turns this check off.
    const QString folder = resolvedPath(QDir::cleanPath(programFolder));
    if (!isAtOrBelow(resolvedPath(QDir::cleanPath(destination)), folder))
        return QString();
    return QStringLiteral("it lies in the program folder %1, beside the job files")
        .arg(programFolder);
}

} // namespace

bool isAtOrBelow(const QString& path, const QString& folder)
{
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // The character after the folder must be a separator, so /media2 is not below /media.
    // startsWith guarantees path is at least as long as folder, and equal lengths are caught by
    // the equality first, so at() stays in range.
    return path == folder ||
           (path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/'));
}

QString resolvedPath(const QString& path)
{
    QString existing = path;
    // Climbs to the nearest existing folder (the loop ends at / for an absolute path),
    // canonicalizes it and re-attaches the missing tail. Example: /home/u/bk/new, where /home/u/bk
    // is a link to /data, gives /data/new. If canonicalization yields nothing, the folder is used
    // as written.
    while (!QFileInfo(existing).isDir() && existing != QLatin1String("/"))
        existing = QFileInfo(existing).path();
    QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = existing;
    const QString tail = path.mid(existing.size());
    return QDir::cleanPath(canonical + QLatin1Char('/') + tail);
}

DriveExamination DriveFileSystem(const QString& destino, const MountTable& mounts)
{
    if (destino.trimmed().isEmpty())
        return {QString(), QStringLiteral("no destination is set")};
    // A drive-letter or backslash form cannot name a local place here, so it is refused before the
    // mount table is read.
    if (separatorOf(destino) == QLatin1Char('\\'))
        return {QString(), QStringLiteral("no such drive here")};
    if (!destino.startsWith(QLatin1Char('/')))
        return {QString(), QStringLiteral("not an absolute path")};
    const std::vector<MountPoint> table = mounts.mounts();
    if (table.empty())
        return {QString(), QStringLiteral("the mount table cannot be read")};
    const QString destination = QDir::cleanPath(destino);
    if (QString missing = missingMedium(destination, table); !missing.isEmpty())
        return {QString(), missing};

    // The resolved path is matched, so a destination reached through a link is charged to the
    // mount it really lands on.
    const QString folder = resolvedPath(destination);
    const MountPoint* holder = nullptr;
    for (const MountPoint& mount : table) {
        // The longest mount path holding the folder wins; because of >=, a later table entry at
        // the same mount point replaces an earlier one. Example: /home/u/bk with mounts / and
        // /home picks /home.
        if (isAtOrBelow(folder, mount.path) &&
            (!holder || mount.path.size() >= holder->path.size()))
            holder = &mount;
    }
    if (!holder)
        return {QString(), QStringLiteral("on no mounted file system")};
    // A mounted iso9660 disc is reported as CDFS, which examineDestination refuses.
    if (holder->fileSystem == QLatin1String("iso9660"))
        return {QStringLiteral("CDFS"), QString()};
    return {holder->fileSystem, QString()};
}

ResolvedDestination resolveNetworkDestination(const QString& destino,
                                              const std::vector<MountPoint>& mounts)
{
    const auto wanted = splitNetworkPath(destino);
    if (!wanted)
        return {QString(), QStringLiteral("not a network path")};
    const MountPoint* best = nullptr;
    qsizetype bestLength = -1;
    for (const MountPoint& mount : mounts) {
        const auto share = shareOf(mount);
        if (!share)
            continue;
        // Windows shares ignore letter case; NFS exports do not.
        const auto cs = isSmbType(mount.fileSystem) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        const qsizetype length = sharedPrefix(*share, *wanted, cs);
        // Among matching shares, the one holding the most leading folders wins, and ties go to the
        // later mount. A share holding none of the path's folders (length 0, such as an export of
        // srv:/) still matches any path on its host.
        if (length >= 0 && length >= bestLength) {
            best = &mount;
            bestLength = length;
        }
    }
    if (!best)
        return {QString(), QStringLiteral("no share of the server %1 holding it is mounted here")
                               .arg(quotedValue(wanted->host))};
    // The folders past the share are appended below its mount point, and a trailing separator of
    // the original is kept as a slash. Example: //srv/share/bk/ with //srv/share mounted at /mnt/s
    // gives /mnt/s/bk/.
    QString path = best->path;
    for (qsizetype i = bestLength; i < wanted->parts.size(); ++i)
        path += QLatin1Char('/') + wanted->parts.at(i);
    if (destino.endsWith(QLatin1Char('/')) || destino.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    return {path, QString()};
}

QString MediaVerdict::logMessage(const QString& destino) const
{
    // The text and the value are joined directly, with nothing placed between them.
    if (ok())
        return textOrEmpty(kValidMediaText) + fileSystem;
    return textOrEmpty(kCannotTakeText) + destino + QLatin1Char('=') + failure;
}

MediaVerdict examineDestination(const QString& destino, int versions, const MediaPlace& place)
{
    MediaVerdict verdict;
    QString local = destino;
    // A network-form destination is examined through its local mount path, and that local path is
    // what gets versioned and returned.
    if (isNetworkPath(destino)) {
        const ResolvedDestination resolved =
            resolveNetworkDestination(destino, place.mounts.mounts());
        if (resolved.path.isEmpty()) {
            verdict.failure = resolved.error;
            return verdict;
        }
        local = resolved.path;
    }
    const DriveExamination drive = DriveFileSystem(local, place.mounts);
    // On a failure the verdict carries only failure, plus fileSystem after the drive check;
    // destination stays empty.
    if (!drive.ok()) {
        verdict.failure = drive.error;
        return verdict;
    }
    verdict.fileSystem = drive.fileSystem;
    if (drive.fileSystem == QLatin1String("CDBLANK")) {
        verdict.failure = textOrEmpty(kUnformattedDiscText);
        return verdict;
    }
    if (drive.fileSystem == QLatin1String("CDFS")) {
        verdict.failure = textOrEmpty(kClosedDiscText);
        return verdict;
    }
    // The version is applied only after the medium checks pass. The program-folder test sees the
    // versioned destination, since that is where this run writes.
    verdict.unversioned = local;
    verdict.destination = versionedDestino(local, versions, place.today);
    verdict.earlierVersion = earlierVersionOf(local, versions, place.today);
    verdict.failure = programFolderProblem(verdict.destination, place.programFolder);
    return verdict;
}

MediaVerdict CheckDestino(BackUpJob& job, LogMe& log, const QString& logName,
                          const MediaPlace& place, bool logFailure)
{
    const MediaVerdict verdict = examineDestination(job.Destino, job.Versions, place);
    // A success is always logged, a failure only when logFailure is set. job.Destino changes only
    // on success, so a failed check leaves the job as it was.
    if (verdict.ok() || logFailure)
        log.SaveToLog(verdict.logMessage(job.Destino), logName, verdict.logType());
    if (verdict.ok())
        job.Destino = verdict.destination;
    return verdict;
}

QString versionedDestino(const QString& destino, int versions, const QDate& date)
{
    QString tag;
    QString plain;
    // Example on Monday the 5th with versions 1 (English LC_TIME): /b/x.zip gives /b/x_Monday.ZIP,
    // /b/bk/ gives /b/bk_Monday/, and /b/bk gets the weekday number appended. With versions 2:
    // /b/bk/ gives /b/bk_5/ and /b/bk gives /b/bk5. Any other versions value returns destino
    // unchanged.
    if (versions == 1) {
        tag = weekdayName(date);
        plain = QString::number(weekdayNumber(date));
    } else if (versions == 2) {
        tag = plain = QString::number(date.day());
    } else {
        return destino;
    }
    // The .ZIP suffix is matched in any letter case but always written upper-case.
    if (destino.right(4).toUpper() == QLatin1String(".ZIP"))
        return destino.chopped(4) + QLatin1Char('_') + tag + QLatin1String(".ZIP");
    if (destino.endsWith(QLatin1Char('/')) || destino.endsWith(QLatin1Char('\\')))
        return destino.chopped(1) + QLatin1Char('_') + tag + destino.back();
    return destino + plain;
}

QString earlierVersionOf(const QString& destino, int versions, const QDate& today)
{
    // A week or a month of earlier days is searched, nearest first. A day that names the same
    // version as today is skipped, so the current version is never returned. For example, seven
    // days back names today's weekday.
    const int days = versions == 1 ? 7 : versions == 2 ? 31 : 0;
    const QString current = versionedDestino(destino, versions, today);
    for (int back = 1; back <= days; ++back) {
        const QString version = versionedDestino(destino, versions, today.addDays(-back));
        if (version != current && QFileInfo(version).isDir())
            return version;
    }
    return QString();
}

QStringList destinationFamily(const QString& destination, int versions)
{
    // The unversioned destination comes first. Seven consecutive days cover every weekday, and
    // January's 31 days cover every day number. removeDuplicates drops repeats, so versions other
    // than 1 or 2 give just the destination.
    QStringList family{destination};
    // A week that starts on a Sunday, and a month of 31 days.
    const QDate first(2023, 1, 1);
    const int days = versions == 1 ? 7 : versions == 2 ? 31 : 0;
    for (int day = 0; day < days; ++day)
        family << versionedDestino(destination, versions, first.addDays(day));
    family.removeDuplicates();
    return family;
}

QString weekdayName(const QDate& date)
{
    std::tm moment{};
    moment.tm_year = date.year() - 1900;
    moment.tm_mon = date.month() - 1;
    moment.tm_mday = date.day();
    // Qt numbers Monday 1 to Sunday 7, while tm_wday runs Sunday 0 to Saturday 6, so %7 maps
    // Sunday to 0. strftime %A reads the weekday from tm_wday, and a returned length of 0 gives an
    // empty string.
    moment.tm_wday = date.dayOfWeek() % 7;
    moment.tm_hour = 12;
    char name[128];
    const size_t length = std::strftime(name, sizeof name, "%A", &moment);
    return QString::fromLocal8Bit(name, static_cast<qsizetype>(length));
}

} // namespace mirtavel
