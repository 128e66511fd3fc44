/*
 * Creates a file in a folder that stays nameless (O_TMPFILE) or hidden under a generated temporary
 * name while the caller writes through fd(), then on commit gives it its final name by one rename.
 * A nameless file is first linked to a temporary name, because rename needs a source name.
 * m_tempName records whether some name exists on disk, and the destructor unlinks it, so a dropped
 * file leaves nothing behind. create must succeed before fd() or commit is used.
 */
#include "core/platform/AsideFile.h"

#include "core/platform/StaleTemporaries.h"
#include "core/platform/SystemError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace mirtavel {

AsideFile::~AsideFile()
{
    // The descriptor is closed before the temporary name is removed, so no open handle is left on
    // a file that no longer has a name.
    m_fd.reset();
    if (!m_tempName.isEmpty())
        ::unlinkat(m_dirFd, m_tempName.constData(), 0);
}

QString AsideFile::create(int dirFd, mode_t mode)
{
    m_dirFd = dirFd;
    // O_TMPFILE makes an inode with no entry in the folder, so nothing can be seen until nameAside
    // links it.
    m_fd.reset(::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (m_fd.valid())
        return {};
    // These errors mean the kernel or the file system lacks O_TMPFILE and a named file is tried
    // instead; any other error is reported as it is.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return systemError(errno);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QByteArray name = nextTemporaryName();
        m_fd.reset(
            ::openat(dirFd, name.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode));
        if (m_fd.valid()) {
            m_tempName = name;
            return {};
        }
        // Only a name clash is retried; after eight clashes, or on any other error, the errno of
        // the last openat is reported.
        if (errno != EEXIST)
            break;
    }
    return systemError(errno);
}

// Gives the unnamed file a temporary name, from which it is renamed.
QString AsideFile::nameAside()
{
    const QByteArray name = nextTemporaryName();
    const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(m_fd.get());
    // The descriptor is linked through its /proc entry; only when that path is missing (ENOENT) is
    // linkat with AT_EMPTY_PATH tried on the descriptor itself.
    if (::linkat(AT_FDCWD, procPath.constData(), m_dirFd, name.constData(), AT_SYMLINK_FOLLOW) !=
            0 &&
        (errno != ENOENT ||
         ::linkat(m_fd.get(), "", m_dirFd, name.constData(), AT_EMPTY_PATH) != 0))
        return systemError(errno);
    m_tempName = name;
    return {};
}

QString AsideFile::commit(const QByteArray& name)
{
    if (m_tempName.isEmpty()) {
        if (QString why = nameAside(); !why.isEmpty())
            return why;
    }
    // release() gives up ownership so that m_fd does not close the descriptor again; a failing
    // close can mean unwritten data, so it fails the commit.
    if (::close(m_fd.release()) != 0)
        return systemError(errno);
    if (::renameat(m_dirFd, m_tempName.constData(), m_dirFd, name.constData()) != 0)
        return systemError(errno);
    // Cleared so that the destructor does not unlink the name, which the rename has already moved
    // away.
    m_tempName.clear();
    return {};
}

} // namespace mirtavel
