#pragma once

#include <QByteArray>
#include <sys/types.h>

namespace mirtavel {

// The temporary files the program writes beside a file it replaces are named
// ".mvtmp-<process id>-<number>", those of job files
// ".mvtmp-<process id>-job-<number>". A program killed while writing one
// leaves it behind (a job file's holds the archive password); the next one
// that works in that folder removes it. An archive being written is named
// after the archive, ".<archive name>.mvzip-<6 letters or digits>", and locked
// while it is written (its leftovers are told by the lock, see ZipTemporaryFile).

// The next temporary name of this process.
QByteArray nextTemporaryName();
// The same for a job file.
QByteArray nextJobTemporaryName();

// Whether `name` is such a temporary name; its process id goes to `pid`.
bool isTemporaryName(const char* name, pid_t* pid = nullptr);

// A temporary name for an archive named `archiveName` (its name alone, without
// a folder), with a random suffix.
QByteArray archiveTemporaryName(const QByteArray& archiveName);
// Whether `name` is a temporary name of an archive.
bool isArchiveTemporaryName(const char* name);

// Whether `name` is any temporary name of the program's, whichever process made it.
inline bool isProgramTemporary(const char* name)
{
    return name[0] == '.' && (isTemporaryName(name) || isArchiveTemporaryName(name));
}

// Whether the temporaries of this very process count as left over.
enum class OwnTemporaries
{
    Stale, // it writes none while the folder is cleaned
    Live,  // it may be writing one meanwhile
};

// Removes, from the folder open as `folderFd` (any descriptor of it, O_PATH
// too; one opened to be read is listed from its start), the temporaries that are ours and left
// over: named as above, a regular file or a link, owned by this user, and written by a process that
// no longer runs (or by this one, as `own` says). Every other file stays. Returns how many were
// removed.
int removeStaleTemporaries(int folderFd, OwnTemporaries own = OwnTemporaries::Stale);

} // namespace mirtavel
