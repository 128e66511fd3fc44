#pragma once

#include <QString>

namespace mirtavel {

// An exclusive lock (flock) on a file of a folder, shared with other programs
// that lock the same file. Released when the object goes away, or by the
// kernel when the process dies.
class FolderLock
{
public:
    enum class Wait
    {
        No,
        Yes
    };

    // Takes the lock on `folder`/`fileName`, creating the file (0600) when
    // missing; `held()` says whether it was had.
    FolderLock(const QString& folder, const QString& fileName, Wait wait);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return m_fd >= 0; }
    // Another holder has the lock (as opposed to a lock file that cannot be had).
    bool busy() const { return m_busy; }
    const QString& error() const { return m_error; }

private:
    int m_fd = -1;
    bool m_busy = false;
    QString m_error;
};

} // namespace mirtavel
