#pragma once

#include <QString>

namespace mirtavel {

// An exclusive lock on a file in the program folder, held while a job runs, so
// that two programs working on one folder never run jobs at the same moment.
// Released when the object goes away, or by the kernel when the process dies.
class RunLock
{
public:
    enum class Wait
    {
        No,
        Yes
    };

    // Takes the lock; `held()` says whether it was had.
    RunLock(const QString& programFolder, Wait wait);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    bool held() const { return m_fd >= 0; }
    // Another holder has the lock (as opposed to a lock file that cannot be had).
    bool busy() const { return m_busy; }
    const QString& error() const { return m_error; }

    static QString lockFileName();

private:
    int m_fd = -1;
    bool m_busy = false;
    QString m_error;
};

} // namespace mirtavel
