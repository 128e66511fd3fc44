#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <sys/types.h>

namespace mirtavel {

// A job file holds a few kilobytes; anything far larger is not one.
inline constexpr std::int64_t kJobFileSizeLimit = std::int64_t{1} << 20;

// Which file a path named when it was read, to tell whether it was replaced or
// written to since.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The bytes of one job file, read without blocking and only from a regular
// file of at most kJobFileSizeLimit bytes.
struct JobFileText
{
    QByteArray bytes;
    FileIdentity identity;
    bool missing = false; // no file of that name
    QString error;        // why it could not be read; empty when read or missing

    bool read() const { return !missing && error.isEmpty(); }
};

// Reads the file at `nativePath`; a link is followed to the file it names.
JobFileText readJobFileText(const QByteArray& nativePath);

// The identity of what `nativePath` names now (size -1 when nothing).
FileIdentity identityOf(const QByteArray& nativePath);
FileIdentity identityOfOpen(int fd);

// A job file changed this recently may still be being written by another
// program (one that rewrites it in place): it is not run from until it settles.
inline constexpr qint64 kJobFileSettleMs = 2000;

// Whether the file was changed within kJobFileSettleMs before `now`. A time
// ahead of the clock (another machine's, on a share) is not taken for "just
// now", so that such a file is not put off for ever.
bool changedJustNow(const FileIdentity& file, const QDateTime& now);

} // namespace mirtavel
