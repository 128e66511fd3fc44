#pragma once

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

// The folder part of a relative path, empty at the top.
QString parentOf(const QString& relative);

// Why folders could not be made: `ledOut` when the way went through a link
// leading out of the folder. An empty reason means success.
struct FolderOutcome
{
    QString reason;
    bool ledOut = false;
};

// Creates the folders of `relative` below `root` one by one, never through a
// link that leads out of root. A new folder gets modeFor(its relative path),
// under the umask. The relative paths of the folders made are added to
// `created`.
FolderOutcome makeFoldersInside(const QString& root, const QString& relative,
                                const std::function<mode_t(const QString&)>& modeFor,
                                QStringList& created);

// Why a link at `relative` below `root` pointing at `target` may not be made, or
// an empty text. A link may only point inside the folder: no absolute target,
// no hidden end of text, no ".." above the folder, and not through another link
// (one already there or one of `linksToBe`, the relative paths of the links
// still to come), which could lead anywhere. A target with ".." is judged
// by its text, so its own folder must hold no link either.
QString linkRefusal(const QString& root, const QString& relative, const QByteArray& target,
                    const QSet<QString>& linksToBe);

} // namespace mirtavel
