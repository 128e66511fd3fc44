#pragma once

#include <QByteArray>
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

} // namespace mirtavel
