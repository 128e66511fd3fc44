#pragma once

#include "core/platform/StaleTemporaries.h"
#include "core/platform/UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace mirtavel {

// The folders below a destination's root, opened one level at a time from
// their parent's descriptor and never through a link: what lies below the root
// is not trusted, and a link planted there must never lead a copy elsewhere.
// The folders on the way to the last one opened stay open, so that the next
// folder of a walk costs one opening, not a lookup of its whole path.
class TargetFolders
{
public:
    enum class Mode
    {
        Write,    // missing folders are made; what stands where a folder belongs goes
        LookOnly, // nothing is changed: what a run would do is only noted
    };

    // What opening a folder came to.
    struct Opened
    {
        int fd = -1;         // valid until the next opening; -1 when it failed
        int error = 0;       // the system's error number when it failed
        bool atRoot = false; // it failed in the destination's root itself
        dev_t device = 0;    // of the folder opened
        bool made = false;   // made by this opening
    };

    TargetFolders(Mode mode = Mode::Write) : m_mode(mode) {}

    // The root below which folders are opened: a descriptor the caller keeps
    // open (-1: none, every opening fails). Forgets the folders open.
    void setRoot(int rootFd);
    int root() const { return m_rootFd; }
    // Leftovers of a killed run that the folders opened are rid of: a copier
    // that works beside others in this process leaves this process's own alone.
    void setOwnTemporaries(OwnTemporaries own) { m_own = own; }

    // Opens `folder`, a path below the root ("Root/home/u/", folders joined by
    // "/"). With `make`, in Write mode, missing folders are made and a link or
    // file where a folder belongs is removed and the folder made in its place;
    // without, such a folder is missing (ENOENT). With `ready`, a folder that
    // was there already is readied for copies into it: its owner may write in
    // it, and leftovers of a killed run go.
    Opened open(const QString& folder, bool make, bool ready = true);

    // In LookOnly mode, the folders that a run would make in place of what
    // stands there (as "PATH (a link ...)", below the root), in the order met.
    const QStringList& replaced() const { return m_replaced; }

private:
    struct Level
    {
        QByteArray name;
        UniqueFd fd;
        dev_t device = 0;
        bool made = false;
        bool readied = false;
    };

    Opened top() const;
    void readyTop();
    Opened failure(int error, std::size_t level) const;
    // Opens one level below `parent`; false with errno set.
    bool openLevel(std::size_t level, const QByteArray& name, bool make, Level& opened);
    void noteReplaced(const QByteArray& path, int parentFd, const QByteArray& name);

    Mode m_mode;
    int m_rootFd = -1;
    dev_t m_rootDevice = 0;
    OwnTemporaries m_own = OwnTemporaries::Stale;
    QString m_openPath; // the folder open at the top of m_levels
    bool m_openValid = false;
    std::vector<Level> m_levels;
    QStringList m_replaced;
};

// Removes the entry `name` of the folder `parentFd`: a folder with everything
// in it, never following a link (a link is removed as itself). 0, or the
// system's error number of the first thing that would not go.
int removeTree(int parentFd, const QByteArray& name);

// Gives the owner of the folder open as `fd` (status `info`) the right to
// write in it and pass through it, when it is ours and lacks it. False when
// nothing changed.
bool giveOwnerRights(int fd, const struct stat& info);

} // namespace mirtavel
