/*
 * Checks and opens the destination folder that a copy writes below. destinationProblem walks up
 * from the cleaned path to the first part that exists. It refuses a part that is not a folder, a
 * kernel file system recognised by its statfs magic number, or a dangling link met on the way.
 * openDestination runs that check first, then opens the folder, making it and any missing parents
 * when it is absent, and clears temporaries left by a killed run. openEarlierVersion only opens an
 * earlier version to be looked in.
 */
#include "core/engines/copy/DestinationRoot.h"

#include "core/platform/NativeName.h"
#include "core/platform/StaleTemporaries.h"
#include "core/platform/SystemError.h"

#include <QDir>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace mirtavel {

namespace {

struct KernelFileSystem
{
    unsigned long magic;
    const char* name;
};

// The kernel's views of itself: no file can be made there.
constexpr std::array<KernelFileSystem, 13> kKernelFileSystems{{
    {PROC_SUPER_MAGIC, "proc"},
    {SYSFS_MAGIC, "sysfs"},
    {CGROUP_SUPER_MAGIC, "cgroup"},
    {CGROUP2_SUPER_MAGIC, "cgroup2"},
    {DEBUGFS_MAGIC, "debugfs"},
    {TRACEFS_MAGIC, "tracefs"},
    {SECURITYFS_MAGIC, "securityfs"},
    {BPF_FS_MAGIC, "bpf"},
    {PSTOREFS_MAGIC, "pstore"},
    {0x62656570, "configfs"},
    {EFIVARFS_MAGIC, "efivarfs"},
    {DEVPTS_SUPER_MAGIC, "devpts"},
    {BINFMTFS_MAGIC, "binfmt_misc"},
}};

// Empty when statfs fails or the type matches no entry of the table; otherwise the first matching
// entry's name.
QString kernelFileSystemOf(const QByteArray& path)
{
    struct statfs info
    {
    };
    if (::statfs(path.constData(), &info) != 0)
        return QString();
    for (const KernelFileSystem& kind : kKernelFileSystems) {
        if (static_cast<unsigned long>(info.f_type) == kind.magic)
            return QLatin1String(kind.name);
    }
    return QString();
}

QByteArray parentOf(QByteArray path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // "/a/b" gives "/a"; "/a" and a name without a slash both give "/".
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// mkdir, giving the owner the right to write in the parent when that is missing.
int makeFolder(const QByteArray& native)
{
    if (::mkdir(native.constData(), 0777) == 0)
        return 0;
    // Only EACCES may be cured, and only in a parent that the effective user owns: owner rwx is
    // added to that parent and mkdir is tried once more.
    if (errno != EACCES)
        return -1;
    const QByteArray parentPath = parentOf(native);
    struct stat parent
    {
    };
    if (::stat(parentPath.constData(), &parent) != 0 || parent.st_uid != ::geteuid()) {
        errno = EACCES;
        return -1;
    }
    ::chmod(parentPath.constData(), (parent.st_mode & 07777) | 0700);
    return ::mkdir(native.constData(), 0777);
}

// Makes the folder `native` and every missing folder above it. 0, or the
// system's error number for the first folder that could not be made.
int makePath(const QByteArray& native)
{
    // EEXIST counts as made, so a folder that already exists ends the climb.
    if (makeFolder(native) == 0 || errno == EEXIST)
        return 0;
    if (errno != ENOENT)
        return errno;
    // A missing root cannot be made, which ends the recursion.
    if (native == "/")
        return ENOENT;
    // Parents are made first, from the top down through the recursion, before this folder is tried
    // again.
    if (const int error = makePath(parentOf(native)); error != 0)
        return error;
    return makeFolder(native) == 0 || errno == EEXIST ? 0 : errno;
}

int openRoot(const QByteArray& native)
{
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that denies reading but can still be reached is opened with O_PATH instead.
    if (fd >= 0 || errno != EACCES)
        return fd;
    return ::open(native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

} // namespace

QString destinationProblem(const QString& destination)
{
    QByteArray path = nativeName(QDir::cleanPath(destination));
    for (;;) {
        struct stat info
        {
        };
        // The first existing part decides: a non-folder or a kernel file system is a problem,
        // anything else is none.
        if (::stat(path.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return systemError(ENOTDIR);
            if (const QString kernel = kernelFileSystemOf(path); !kernel.isEmpty())
                return QStringLiteral("not a place for files (%1)").arg(kernel);
            return QString();
        }
        if (errno != ENOENT)
            return systemError(errno);
        // Missing, or a link to what is missing: that link cannot be made a folder.
        std::array<char, PATH_MAX> target{};
        // readlink succeeds only when this missing part is itself a link, so its target does not
        // exist.
        const ssize_t length = ::readlink(path.constData(), target.data(), target.size() - 1);
        if (length >= 0)
            return systemError(ENOENT) +
                   QStringLiteral(" (%1 is a link to %2)")
                       .arg(nameFromNative(path),
                            nameFromNative(QByteArray(target.data(), length)));
        // Nothing up to the root exists, so only ENOENT is left to report.
        if (path == "/")
            return systemError(ENOENT);
        path = parentOf(path);
    }
}

OpenedDestination openDestination(const QString& destination)
{
    OpenedDestination opened;
    opened.problem = destinationProblem(destination);
    if (!opened.problem.isEmpty())
        return opened;
    const QByteArray native = nativeName(QDir::cleanPath(destination));
    opened.fd.reset(openRoot(native));
    // Only ENOENT from the open leads to making the path; any other error is reported below from
    // errno.
    if (!opened.fd.valid() && errno == ENOENT) {
        if (const int error = makePath(native); error != 0) {
            opened.problem = systemError(error);
            return opened;
        }
        opened.fd.reset(openRoot(native));
    }
    if (!opened.fd.valid()) {
        opened.problem = systemError(errno);
        return opened;
    }
    // A run killed while it tried the destination's file system left its file here.
    removeStaleTemporaries(opened.fd.get(), OwnTemporaries::Live);
    return opened;
}

UniqueFd openEarlierVersion(const QString& folder)
{
    // Without an earlier version, an invalid descriptor is returned without any open being tried.
    if (folder.isEmpty())
        return UniqueFd();
    return UniqueFd(
        ::open(nativeName(QDir::cleanPath(folder)).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

} // namespace mirtavel
