#pragma once

// A destination that fills up. Where the test may mount (root, as in CI), a
// tmpfs of a few pages is mounted on the folder, in a mount namespace of this
// process's own so that nothing outlives the test; a write past its size fails
// with ENOSPC. Elsewhere every file this process writes is limited in size
// (RLIMIT_FSIZE, its signal ignored), so a write past the limit fails with EFBIG:
// a stand-in that only fails a file larger than the limit.

#include <QFile>
#include <QString>
#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

namespace testing {

class SmallVolume
{
public:
    SmallVolume(const QString& folder, qint64 bytes) : m_folder(QFile::encodeName(folder))
    {
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        m_mounted = privateMounts() &&
                    ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, options.constData()) == 0;
        if (m_mounted)
            return;
        ::getrlimit(RLIMIT_FSIZE, &m_oldLimit);
        rlimit limit = m_oldLimit;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~SmallVolume()
    {
        if (m_mounted) {
            ::umount2(m_folder.constData(), MNT_DETACH);
            return;
        }
        ::setrlimit(RLIMIT_FSIZE, &m_oldLimit);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    SmallVolume(const SmallVolume&) = delete;
    SmallVolume& operator=(const SmallVolume&) = delete;

    // A real small file system; false under the size-limit stand-in.
    bool mounted() const { return m_mounted; }

private:
    // Mounts made from now on are seen by this process alone.
    static bool privateMounts()
    {
        static const bool done = ::unshare(CLONE_NEWNS) == 0 &&
                                 ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        return done;
    }

    QByteArray m_folder;
    bool m_mounted = false;
    rlimit m_oldLimit{};
    void (*m_oldHandler)(int) = SIG_DFL;
};

} // namespace testing
