#include "core/engines/sources/MountCrossings.h"

#include <QFileInfo>
#include <QStringView>
#include <array>

namespace mirtavel {

namespace {

// Kernel file systems that describe the running system rather than hold files.
constexpr std::array kKernelFileSystems{
    u"autofs",     u"binfmt_misc", u"bpf",       u"cgroup",   u"cgroup2", u"configfs",
    u"debugfs",    u"devpts",      u"devtmpfs",  u"efivarfs", u"fusectl", u"fuse.lxcfs",
    u"hugetlbfs",  u"mqueue",      u"nfsd",      u"nsfs",     u"proc",    u"pstore",
    u"rpc_pipefs", u"securityfs",  u"selinuxfs", u"smackfs",  u"sysfs",   u"tracefs",
};

bool isAtOrBelow(const QString& path, QStringView folder)
{
    return path.startsWith(folder) &&
           (path.size() == folder.size() || path.at(folder.size()) == QLatin1Char('/'));
}

} // namespace

bool leavesOutFileSystem(const QString& fileSystem, const QString& folder)
{
    for (const char16_t* kernel : kKernelFileSystems) {
        if (fileSystem == QStringView(kernel))
            return true;
    }
    if (fileSystem != QLatin1String("tmpfs") && fileSystem != QLatin1String("ramfs"))
        return false;
    // Sockets, locks and the session's own mounts (such as its network places).
    return isAtOrBelow(folder, u"/run") || folder == QLatin1String("/dev/shm");
}

QString MountCrossings::leftOutAt(dev_t device, const QString& folder)
{
    if (!m_read) {
        m_read = true;
        for (const MountPoint& mount : m_table.mounts()) {
            if (mount.device != 0)
                m_fileSystems.insert(mount.device, mount.fileSystem);
        }
    }
    const auto found = m_fileSystems.constFind(device);
    if (found == m_fileSystems.constEnd())
        return QString();
    // Where the folder really is: a source named through a link to "/" still
    // meets /run there.
    const QString real = QFileInfo(folder).canonicalFilePath();
    return leavesOutFileSystem(*found, real.isEmpty() ? folder : real) ? *found : QString();
}

} // namespace mirtavel
