#pragma once

#include "core/platform/UniqueFd.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <sys/types.h>

namespace mirtavel {

// The path below the extraction folder for an entry name, or an empty text when
// the name is absolute or climbs out of the folder.
QString safeRelativePath(const QString& entryName);

// The path below "/" where an entry was saved from on this computer: its
// "Root/" form mapped back ("Root/home/u/a.doc" gives "home/u/a.doc"). Empty
// for the forms of other systems (drive letters, network shares) and for a
// name that climbs out.
QString originalRelativePath(const QString& entryName);

// The folder part of a relative path, empty at the top.
QString parentOf(const QString& relative);

// A folder below the extraction folder, open, or why it is not: `ledOut` when
// the way went through a link.
struct FolderOutcome
{
    UniqueFd fd; // O_PATH, valid when the reason is empty
    QString reason;
    bool ledOut = false;
};

// Opens the folder `relative` below the folder open in `rootFd`, one part at a
// time from the descriptor of the part before (openat with O_NOFOLLOW), so
// that no link on the way is ever followed, whoever puts one there: a link is
// refused, as is a file that is not a folder. An empty `relative` opens the
// root itself.
FolderOutcome openFolderInside(int rootFd, const QString& relative);

// Which links on the way a walk may follow.
enum class LinksOnTheWay
{
    Refused,
    // Links owned by root or by this user are the system's or the user's own
    // layout (a home folder moved by a link); anyone else's are refused.
    FollowTrusted,
};

// The same, making the parts that are missing: a new folder gets
// modeFor(its relative path), under the umask, and its relative path is added
// to `created`.
FolderOutcome makeFoldersInside(int rootFd, const QString& relative,
                                const std::function<mode_t(const QString&)>& modeFor,
                                QStringList& created, LinksOnTheWay links = LinksOnTheWay::Refused);

// Why a link at `relative` below `root` pointing at `target` may not be made, or
// an empty text. A link may only point inside the folder: no absolute target,
// no hidden end of text, no ".." above the folder, and not through another link
// (one already there or one of `linksToBe`, the relative paths of the links
// still to come), which could lead anywhere. A target with ".." is judged
// by its text, so its own folder must hold no link either.
QString linkRefusal(const QString& root, const QString& relative, const QByteArray& target,
                    const QSet<QString>& linksToBe);

} // namespace mirtavel
