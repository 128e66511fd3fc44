#pragma once

#include "core/jobs/BackUpJob.h"
#include "core/log/LogMe.h"
#include "core/platform/MountTable.h"

#include <QDate>
#include <QString>

namespace mirtavel {

// The file system that holds a destination, or why it cannot be examined.
struct DriveExamination
{
    QString fileSystem; // "ext4", "vfat", ...; "CDFS" for a closed disc (iso9660)
    QString error;      // set when the destination cannot be examined

    bool ok() const { return error.isEmpty(); }
};

// Why a path below a folder of removable media (/media, /run/media, /mnt) is on
// no medium: it must lie on a mount of its own below that folder, else the
// medium is absent (a backup there would fill the system disk). Empty when it
// is on one, or below no such folder.
QString missingMedium(const QString& path, const std::vector<MountPoint>& mounts);

// The type of the mount holding the destination's nearest existing folder. A
// destination on a removable medium (below /media, /run/media or /mnt) whose
// medium is not mounted cannot be examined, nor can an empty, relative or
// drive-letter destination.
DriveExamination DriveFileSystem(const QString& destino, const MountTable& mounts);

// Where a destination written in network form ("//srv/share/bk" or
// "\\srv\share\bk") lies here: below the mount point of the CIFS or NFS share
// mounted from that server. `path` is empty and `error` says why when no such
// share is mounted.
struct ResolvedDestination
{
    QString path;
    QString error;
};
ResolvedDestination resolveNetworkDestination(const QString& destino,
                                              const std::vector<MountPoint>& mounts);

// What the media check sees around a destination.
struct MediaPlace
{
    const MountTable& mounts;
    QString programFolder; // a destination there could replace job files
    QDate today;           // names the version of the day
};

// What the media check finds, before anything is logged or changed.
struct MediaVerdict
{
    QString destination;    // where this run's backup goes: network form resolved, version applied
    QString unversioned;    // the same before the version of the day
    QString fileSystem;     // of the medium; "CDFS" for a closed disc
    QString earlierVersion; // the newest earlier version folder of a versioned copy; may be empty
    QString failure;        // why the medium cannot take the backup; empty when it can

    bool ok() const { return failure.isEmpty(); }
    // The media line of the log: information (text 266 and the file system) when
    // the medium can take the backup, else the error naming destino and the reason.
    int logType() const { return ok() ? kLogInformation : kLogError; }
    QString logMessage(const QString& destino) const;
};

// Examines the destination of a job without writing anything.
MediaVerdict examineDestination(const QString& destino, int versions, const MediaPlace& place);

// The media check of a run: examines the job's destination, logs the media line
// in the log of `logName` (a failure only when `logFailure`) and, when the
// medium can take the backup, turns job.Destino into the destination of this run.
MediaVerdict CheckDestino(BackUpJob& job, LogMe& log, const QString& logName,
                          const MediaPlace& place, bool logFailure = true);

// The destination of a version: Versions 1 by weekday (the name under LC_TIME,
// or the weekday number 1 Sunday to 7 Saturday), 2 by day of the month.
QString versionedDestino(const QString& destino, int versions, const QDate& date);

// The version folder of a copy that an earlier day wrote, the nearest day
// first (yesterday's, then the day before...); empty when none exists or the
// destination keeps no versions.
QString earlierVersionOf(const QString& destino, int versions, const QDate& today);

// Every destination a job with these versions ever writes to, the unversioned
// one first; its earlier backups lie there.
QStringList destinationFamily(const QString& destination, int versions);

// The full weekday name of a date in the user's LC_TIME language ("Monday",
// "segunda-feira").
QString weekdayName(const QDate& date);

// `path` with the links of its existing part resolved; the part that does not
// exist yet is kept as written.
QString resolvedPath(const QString& path);

// Whether `path` is `folder` or lies below it (both clean, absolute).
bool isAtOrBelow(const QString& path, const QString& folder);

} // namespace mirtavel
