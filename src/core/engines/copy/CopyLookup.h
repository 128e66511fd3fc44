#pragma once

#include "core/engines/copy/ChangedFile.h"
#include "core/engines/copy/TargetFolders.h"
#include "core/platform/UniqueFd.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace mirtavel {

// What a copy below a destination would do with each file, found without
// writing anything: the run's own decisions, through the same descriptor walk
// (see TargetFolders) in look-only mode, with its file systems' rules guessed
// (see guessStampRules). Folders are named below the destination, as the run
// names them ("Root/home/u/").
class CopyLookup
{
public:
    // `destination` and the newest earlier version (empty without one) as a
    // run opens them.
    CopyLookup(const QString& destination, const QString& earlierVersion);

    // What a copy of only what changed does with `source` (a link itself when
    // `isLink`), whose copy is `folder` + `name`.
    CopyNeed need(const QString& source, bool isLink, const QString& folder, const QString& name);
    // The size of the copy at `folder` + `name` now: 0 when there is no file.
    // A folder there, which the copy replaces, is noted.
    std::int64_t copySize(const QString& folder, const QString& name);
    // Notes what a run would replace to make the folder `folder`.
    void lookAt(const QString& folder);

    // What the run would remove to put its copies in place, below the
    // destination, and what it is: "Root/home/u/docs (a link where a folder belongs)".
    QStringList replaced() const;

private:
    UniqueFd m_root;
    UniqueFd m_earlierRoot;
    TargetFolders m_folders{TargetFolders::Mode::LookOnly};
    TargetFolders m_earlierFolders{TargetFolders::Mode::LookOnly};
    StampRulesCache m_rules;
    QStringList m_folderReplaced; // folders where a file belongs
};

} // namespace mirtavel
