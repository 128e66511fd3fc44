/*
 * Opens destination folders one name at a time from their parent's descriptor, never following a
 * link, and keeps the chain of open levels so that the next open reuses the shared leading part of
 * the path. In Write mode, missing folders are made, a link or file where a folder belongs is
 * removed, and an owner's write and search rights that a copied mode took away are given back. In
 * LookOnly mode nothing changes, and each such replacement is only noted. removeTree and
 * giveOwnerRights serve this opening and are declared for others too.
 */
#include "core/engines/copy/TargetFolders.h"

#include "core/engines/copy/CopyMetadata.h"
#include "core/platform/NativeName.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirtavel {

namespace {

constexpr int kNoFollow = O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Opens the folder `name` of `parentFd` to be read, so that its leftovers are
// listed through the same descriptor; one that may not be read is opened as a
// path. A link or a file there fails with ENOTDIR.
int openFolderAt(int parentFd, const char* name)
{
    const int fd = ::openat(parentFd, name, O_RDONLY | kNoFollow);
    // Only a lack of read right gets the O_PATH retry; any other failure, ENOTDIR included,
    // returns with errno intact.
    if (fd >= 0 || errno != EACCES)
        return fd;
    return ::openat(parentFd, name, O_PATH | kNoFollow);
}

// The kind of what stands at `name`, as a run would name it in place of a folder.
QString kindOfEntry(int parentFd, const QByteArray& name)
{
    struct stat info
    {
    };
    // An entry that cannot be examined gives an empty kind, which noteReplaced takes as nothing to
    // note.
    if (::fstatat(parentFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return QString();
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("a link");
    if (S_ISREG(info.st_mode))
        return QStringLiteral("a file");
    if (S_ISDIR(info.st_mode))
        return QString();
    return QStringLiteral("a special file");
}

} // namespace

bool giveOwnerRights(int fd, const struct stat& info)
{
    // 0300 is the owner's write and search bits: when both are set already, or the effective user
    // is not the owner, nothing changes.
    if (info.st_uid != ::geteuid() || (info.st_mode & 0300) == 0300)
        return false;
    // The other bits are kept, setuid, setgid and sticky included, and owner read, write and
    // search are added: 0555 becomes 0755.
    return changeMode(fd, (info.st_mode & 07777) | 0700) == 0;
}

int removeTree(int parentFd, const QByteArray& name)
{
    // A plain unlink goes first, so files and links go at once; an entry already gone counts as
    // removed.
    if (::unlinkat(parentFd, name.constData(), 0) == 0 || errno == ENOENT)
        return 0;
    // Saved because fstatat below overwrites errno: when the entry is no folder, the unlink's own
    // error is returned.
    const int unlinkError = errno;
    struct stat kind
    {
    };
    if (::fstatat(parentFd, name.constData(), &kind, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(kind.st_mode))
        return unlinkError;
    UniqueFd folder(::openat(parentFd, name.constData(), O_RDONLY | kNoFollow));
    if (!folder.valid() && errno == EACCES) {
        // Ours, made unreadable: given back to its owner to be emptied.
        const UniqueFd path(::openat(parentFd, name.constData(), O_PATH | kNoFollow));
        struct stat info
        {
        };
        if (path.valid() && ::fstat(path.get(), &info) == 0 && giveOwnerRights(path.get(), info))
            folder.reset(::openat(parentFd, name.constData(), O_RDONLY | kNoFollow));
    }
    if (!folder.valid())
        return errno;
    struct stat info
    {
    };
    if (::fstat(folder.get(), &info) == 0)
        giveOwnerRights(folder.get(), info);
    // getdents64 fills this buffer with packed records of varying length, each stepped over by its
    // d_reclen.
    alignas(dirent64) char listing[16 * 1024];
    for (;;) {
        const ssize_t length = ::getdents64(folder.get(), listing, sizeof listing);
        if (length < 0)
            return errno;
        if (length == 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto* entry = reinterpret_cast<const dirent64*>(listing + at);
            at += entry->d_reclen;
            const char* child = entry->d_name;
            if (child[0] == '.' && (child[1] == '\0' || (child[1] == '.' && child[2] == '\0')))
                continue;
            // The recursion goes as deep as the tree; the first child that will not go stops the
            // removal and leaves the rest in place.
            if (const int error = removeTree(folder.get(), QByteArray(child)); error != 0)
                return error;
        }
    }
    folder.reset();
    return ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : errno;
}

void TargetFolders::setRoot(int rootFd)
{
    m_rootFd = rootFd;
    m_levels.clear();
    m_openValid = false;
    struct stat info
    {
    };
    // A device of 0 is kept when there is no root or fstat fails.
    m_rootDevice = rootFd >= 0 && ::fstat(rootFd, &info) == 0 ? info.st_dev : 0;
}

TargetFolders::Opened TargetFolders::top() const
{
    Opened opened;
    if (m_levels.empty()) {
        opened.fd = m_rootFd;
        opened.device = m_rootDevice;
        return opened;
    }
    const Level& level = m_levels.back();
    opened.fd = level.fd.get();
    opened.device = level.device;
    opened.made = level.made;
    return opened;
}

TargetFolders::Opened TargetFolders::failure(int error, std::size_t level) const
{
    Opened opened;
    opened.error = error;
    opened.atRoot = level == 0;
    return opened;
}

TargetFolders::Opened TargetFolders::open(const QString& folder, bool make, bool ready)
{
    // Asking again for the folder opened last costs no opening, only the readying when asked.
    if (m_openValid && folder == m_openPath) {
        if (ready)
            readyTop();
        return top();
    }
    // Cleared first, so that a failure part way leaves no stale match for the next call.
    m_openValid = false;
    if (m_rootFd < 0)
        return failure(EBADF, 0);
    const QList<QByteArray> names = nativeName(folder).split('/');
    std::size_t depth = 0;
    for (const QByteArray& name : names) {
        if (name.isEmpty() || name == ".")
            continue;
        // '..' is refused so that no path can climb above the root.
        if (name == "..")
            return failure(EINVAL, depth);
        // Levels matching the path so far stay open: going from a/b/c to a/b/d opens only d.
        if (depth < m_levels.size() && m_levels[depth].name == name) {
            ++depth;
            continue;
        }
        // Drops every open level from the first differing name down, closing their descriptors.
        m_levels.resize(depth);
        Level level;
        if (!openLevel(depth, name, make, level))
            return failure(errno, depth);
        m_levels.push_back(std::move(level));
        ++depth;
    }
    // Trims levels left from a deeper earlier path, as when a/b/c is followed by a/b.
    m_levels.resize(depth);
    m_openPath = folder;
    m_openValid = true;
    if (ready)
        readyTop();
    return top();
}

void TargetFolders::readyTop()
{
    // Each level is readied once, and a folder made here never is, since openLevel marks it
    // readied.
    if (m_mode != Mode::Write || m_levels.empty() || m_levels.back().readied)
        return;
    Level& level = m_levels.back();
    level.readied = true;
    struct stat info
    {
    };
    if (::fstat(level.fd.get(), &info) == 0)
        giveOwnerRights(level.fd.get(), info);
    removeStaleTemporaries(level.fd.get(), m_own);
}

bool TargetFolders::openLevel(std::size_t depth, const QByteArray& name, bool make, Level& level)
{
    const int parentFd = depth == 0 ? m_rootFd : m_levels[depth - 1].fd.get();
    const dev_t parentDevice = depth == 0 ? m_rootDevice : m_levels[depth - 1].device;
    // A parent made during this walk is known to be empty, so the child is made at once without a
    // first opening.
    const bool parentMade = depth > 0 && m_levels[depth - 1].made;
    level.name = name;
    if (m_mode == Mode::LookOnly) {
        level.fd.reset(::openat(parentFd, name.constData(), O_PATH | kNoFollow));
        if (!level.fd.valid()) {
            // ENOTDIR means a link or non-folder stands where the folder belongs: it is noted,
            // then reported as missing like an absent folder.
            if (errno == ENOTDIR) {
                QByteArray path;
                for (std::size_t i = 0; i < depth; ++i)
                    path += m_levels[i].name + '/';
                noteReplaced(path + name, parentFd, name);
                errno = ENOENT;
            }
            return false;
        }
        struct stat info
        {
        };
        // When fstat fails, the parent's device is assumed.
        level.device = ::fstat(level.fd.get(), &info) == 0 ? info.st_dev : parentDevice;
        return true;
    }
    // Inside a folder made just now there is nothing yet.
    if (!parentMade) {
        level.fd.reset(openFolderAt(parentFd, name.constData()));
        if (!level.fd.valid() && errno == EACCES) {
            // Ours, left without the right to pass through by a copy of its bits.
            struct stat parent
            {
            };
            // When the parent's rights cannot be given back, errno is set to EACCES again, since
            // fstat or the mode change may have changed it.
            if (::fstat(parentFd, &parent) == 0 && giveOwnerRights(parentFd, parent))
                level.fd.reset(openFolderAt(parentFd, name.constData()));
            else
                errno = EACCES;
        }
        if (level.fd.valid()) {
            struct stat info
            {
            };
            level.device = ::fstat(level.fd.get(), &info) == 0 ? info.st_dev : parentDevice;
            return true;
        }
        // Errors other than absent or not-a-folder end the opening even with make.
        if (errno != ENOENT && errno != ENOTDIR)
            return false;
        if (!make) {
            errno = ENOENT;
            return false;
        }
        // A link or a file where the folder belongs goes; the link is never followed.
        if (errno == ENOTDIR && ::unlinkat(parentFd, name.constData(), 0) != 0 && errno != ENOENT)
            return false;
    } else if (!make) {
        errno = ENOENT;
        return false;
    }
    // The mode 0777 is narrowed by the process umask.
    int made = ::mkdirat(parentFd, name.constData(), 0777);
    if (made != 0 && errno == EACCES) {
        // Ours, left without the right to write in it by an earlier copy of its bits.
        struct stat info
        {
        };
        if (::fstat(parentFd, &info) == 0 && giveOwnerRights(parentFd, info))
            made = ::mkdirat(parentFd, name.constData(), 0777);
        else
            errno = EACCES;
    }
    // EEXIST is accepted: the folder found is opened, and made stays false.
    if (made != 0 && errno != EEXIST)
        return false;
    // Another copier may have made it meanwhile.
    level.fd.reset(openFolderAt(parentFd, name.constData()));
    if (!level.fd.valid())
        return false;
    // A folder just made lies on its parent's file system, so no fstat is needed.
    level.device = parentDevice;
    level.made = made == 0;
    level.readied = level.made;
    return true;
}

void TargetFolders::noteReplaced(const QByteArray& path, int parentFd, const QByteArray& name)
{
    const QString kind = kindOfEntry(parentFd, name);
    if (kind.isEmpty())
        return;
    const QString note = nameFromNative(path) + QStringLiteral(" (") + kind +
                         QStringLiteral(" where a folder belongs)");
    // Duplicates are skipped, so each replacement is listed once, in the order first met.
    if (!m_replaced.contains(note))
        m_replaced << note;
}

} // namespace mirtavel
