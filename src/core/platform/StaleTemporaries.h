#pragma once

#include <QByteArray>
#include <sys/types.h>

namespace mirtavel {

// The temporary files the program writes beside a file it replaces are named
// ".mvtmp-<process id>-<number>". A run killed while writing one leaves it
// behind; the next run that works in that folder removes it.

// The next temporary name of this process.
QByteArray nextTemporaryName();

// Whether `name` is such a temporary name; its process id goes to `pid`.
bool isTemporaryName(const char* name, pid_t* pid = nullptr);

// Removes, from the folder open as `folderFd` (any descriptor of it, O_PATH
// too), the temporaries that are ours and left over: named as above, a regular
// file or a link, owned by this user, and written by a process that no longer
// runs (or by this one, which writes none while a folder is cleaned). Every
// other file stays. Returns how many were removed.
int removeStaleTemporaries(int folderFd);

} // namespace mirtavel
