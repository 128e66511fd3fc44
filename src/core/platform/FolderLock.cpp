/*
 * Opens or creates a lock file with O_NOFOLLOW and takes an exclusive flock on it, waiting or not,
 * and keeps the descriptor, since closing it releases the lock. On failure the descriptor is
 * closed, and m_busy tells a lock held elsewhere apart from other errors.
 */
#include "core/platform/FolderLock.h"

#include "core/platform/SystemError.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace mirtavel {

FolderLock::FolderLock(const QString& folder, const QString& fileName, Wait wait)
{
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(fileName));
    // O_NOFOLLOW makes open fail when the lock file is a symbolic link.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = systemError(errno);
        return;
    }
    const int operation = LOCK_EX | (wait == Wait::Yes ? 0 : LOCK_NB);
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // EWOULDBLOCK only comes with LOCK_NB, so a waiting lock is never reported as busy.
        m_busy = errno == EWOULDBLOCK;
        m_error =
            m_busy ? QStringLiteral("the lock is held by another program") : systemError(errno);
        ::close(fd);
        return;
    }
    m_fd = fd;
}

FolderLock::~FolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing drops the lock
}

} // namespace mirtavel
