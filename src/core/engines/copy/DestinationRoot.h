#pragma once

#include "core/platform/UniqueFd.h"

#include <QString>

namespace mirtavel {

// The folder a copy writes below, as the user set it: its path may pass
// through links (a backup disk linked into the home is common); below it,
// nothing is followed (see TargetFolders).

// Why copies cannot go below the local folder `destination`, found without
// writing anything: a part of its path is a link that leads nowhere or is not
// a folder, or it lies on a file system of the kernel's that holds no files
// (/proc, /sys). Empty when nothing is known against it.
QString destinationProblem(const QString& destination);

// The destination opened for a copy, made (with any missing folder above it)
// when missing; `problem` says why when it cannot be (see destinationProblem).
struct OpenedDestination
{
    UniqueFd fd;
    QString problem;
};
OpenedDestination openDestination(const QString& destination);

// The folder of an earlier version, opened to be looked in; not valid when it
// is not a folder.
UniqueFd openEarlierVersion(const QString& folder);

} // namespace mirtavel
