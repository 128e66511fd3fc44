#include "core/engines/copy/FileCopy.h"
#include "core/platform/NativeName.h"
#include "core/platform/StaleTemporaries.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Copies a copy of only what changed leaves alone: its target holds the file
// already, or the newest earlier version's copy does and is linked.

namespace mirtavel {

namespace {

FileCopyResult unchangedCopy(bool linked)
{
    FileCopyResult result;
    result.unchanged = true;
    result.linked = linked;
    return result;
}

// Errors of a hard link that say the destination makes none at all (FAT, many
// shares) or none to that place.
bool linksRefused(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == EXDEV || error == ENOSYS ||
           error == EACCES;
}

} // namespace

StampRules FileCopier::rulesOf(const TargetFolders::Opened& folder)
{
    // Most copies go to the file system of the one before.
    if (!m_rules || m_rules->first != folder.device) {
        StampRulesCache& cache = m_place.rules ? *m_place.rules : m_ownRules;
        m_rules.emplace(folder.device, cache.of(folder.fd, folder.device, true));
    }
    return m_rules->second;
}

std::optional<FileCopyResult> FileCopier::leftAlone(const QString& source, const QString& folder,
                                                    const QString& name, bool followLink)
{
    // Whatever fails here is met again, and said, by the copy itself.
    struct stat from
    {
    };
    if (!statSource(source, followLink, from) || !S_ISREG(from.st_mode))
        return std::nullopt;
    const TargetFolders::Opened target = openFolder(folder);
    if (target.fd < 0)
        return std::nullopt;
    const QByteArray finalName = nativeName(name);
    const StampRules rules = rulesOf(target);
    struct stat there
    {
    };
    const bool targetExists =
        ::fstatat(target.fd, finalName.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0;
    if (targetExists && sameStamp(from, there, rules))
        return unchangedCopy(false);
    if (m_place.earlierRootFd < 0 || !m_linksWork)
        return std::nullopt;
    const TargetFolders::Opened earlier = m_earlierFolders.open(folder, false);
    struct stat old
    {
    };
    if (earlier.fd < 0 ||
        ::fstatat(earlier.fd, finalName.constData(), &old, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameStamp(from, old, rules))
        return std::nullopt;
    if (!linkEarlier(earlier.fd, target.fd, finalName, targetExists))
        return std::nullopt;
    return unchangedCopy(true);
}

bool FileCopier::linkEarlier(int earlierFd, int dirFd, const QByteArray& name, bool targetExists)
{
    if (!targetExists) {
        if (::linkat(earlierFd, name.constData(), dirFd, name.constData(), 0) == 0)
            return true;
        if (errno != EEXIST) {
            m_linksWork = m_linksWork && !linksRefused(errno);
            return false;
        }
    }
    // The old copy may itself be a link into yet another version: it is
    // replaced, never written to.
    const QByteArray tempName = nextTemporaryName();
    if (::linkat(earlierFd, name.constData(), dirFd, tempName.constData(), 0) != 0) {
        m_linksWork = m_linksWork && !linksRefused(errno);
        return false;
    }
    if (takeName(dirFd, tempName, name) != 0) {
        ::unlinkat(dirFd, tempName.constData(), 0);
        return false;
    }
    return true;
}

} // namespace mirtavel
