/*
 * Decides, before a copy, what each source file needs at the destination and what the copy it
 * replaces weighs. Both roots are opened once in the constructor, and each has its own folder
 * opener, so need, copySize and lookAt reuse opened folders. Stamp rules are only guessed from the
 * file system type, never tried by writing, and kept once per device. replaced() joins the
 * opener's notes with folders found where a file belongs.
 */
#include "core/engines/copy/CopyLookup.h"

#include "core/engines/copy/DestinationRoot.h"
#include "core/platform/NativeName.h"

#include <QDir>
#include <fcntl.h>
#include <sys/stat.h>

namespace mirtavel {

CopyLookup::CopyLookup(const QString& destination, const QString& earlierVersion)
    : m_root(openEarlierVersion(destination)), m_earlierRoot(openEarlierVersion(earlierVersion))
{
    m_folders.setRoot(m_root.get());
    m_earlierFolders.setRoot(m_earlierRoot.get());
}

CopyNeed CopyLookup::need(const QString& source, bool isLink, const QString& folder,
                          const QString& name)
{
    struct stat from
    {
    };
    const QByteArray sourceName = nativeName(source);
    // A link is judged by its own stamp; any source that cannot be stat'ed counts as needing a
    // copy.
    if ((isLink ? ::lstat(sourceName.constData(), &from) : ::stat(sourceName.constData(), &from)) !=
        0)
        return CopyNeed::Copy;
    const QByteArray leaf = nativeName(name);
    // A missing target folder is made by the copy: its files are all missing.
    const TargetFolders::Opened target = m_folders.open(folder, false);
    StampRules rules;
    if (target.fd >= 0) {
        rules = m_rules.of(target.fd, target.device, false);
        struct stat there
        {
        };
        if (::fstatat(target.fd, leaf.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameStamp(from, there, rules))
            return CopyNeed::Unchanged;
    }
    // Only regular files are ever linked from the earlier version.
    if (!m_earlierRoot.valid() || !S_ISREG(from.st_mode))
        return CopyNeed::Copy;
    const TargetFolders::Opened earlier = m_earlierFolders.open(folder, false);
    struct stat old
    {
    };
    if (earlier.fd < 0 || ::fstatat(earlier.fd, leaf.constData(), &old, AT_SYMLINK_NOFOLLOW) != 0)
        return CopyNeed::Copy;
    // With no target folder, no rules were fetched yet, so the earlier folder's file system gives
    // them.
    if (target.fd < 0)
        rules = m_rules.of(earlier.fd, earlier.device, false);
    return sameStamp(from, old, rules) ? CopyNeed::Link : CopyNeed::Copy;
}

std::int64_t CopyLookup::copySize(const QString& folder, const QString& name)
{
    const TargetFolders::Opened target = m_folders.open(folder, false);
    struct stat info
    {
    };
    if (target.fd < 0 ||
        ::fstatat(target.fd, nativeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    if (S_ISDIR(info.st_mode)) {
        const QString note =
            QDir::cleanPath(folder + name) + QStringLiteral(" (a folder where a file belongs)");
        // Each such folder is noted once, however often it is asked about.
        if (!m_folderReplaced.contains(note))
            m_folderReplaced << note;
    }
    // A missing entry, a folder or a link counts as size 0.
    return S_ISREG(info.st_mode) ? info.st_size : 0;
}

void CopyLookup::lookAt(const QString& folder)
{
    m_folders.open(folder, false);
}

QStringList CopyLookup::replaced() const
{
    return m_folders.replaced() + m_folderReplaced;
}

} // namespace mirtavel
