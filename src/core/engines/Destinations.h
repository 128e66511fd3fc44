#pragma once

#include "jobs/BackUpJob.h"
#include "log/LogMe.h"
#include "platform/Clock.h"
#include "platform/MountTable.h"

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

// The type of the mount holding the destination's nearest existing folder. A
// destination on a removable medium (below /media, /run/media or /mnt) whose
// medium is not mounted cannot be examined, nor can an empty, relative or
// drive-letter destination.
DriveExamination DriveFileSystem(const QString& destino, const MountTable& mounts);

// The outcome of the media check before a run.
struct MediaCheck
{
    bool valid = false;
    QString error; // the drive could not be examined: the run treats it as invalid media

    explicit operator bool() const { return valid; }
};

// Checks the job's destination medium, logs the media line under the job's
// name and, when the job keeps versions, turns job.Destino into the version of
// the clock's day. A network destination is not examined. On a failure
// job.Destino is left as it was.
MediaCheck CheckDestino(BackUpJob& job, LogMe& log, const Clock& clock, const MountTable& mounts);

// The destination of a version: Versions 1 by weekday (the name under LC_TIME,
// or the weekday number 1 Sunday to 7 Saturday), 2 by day of the month.
QString versionedDestino(const QString& destino, int versions, const QDate& date);

// The full weekday name of a date in the user's LC_TIME language ("Monday",
// "segunda-feira").
QString weekdayName(const QDate& date);

} // namespace mirtavel
