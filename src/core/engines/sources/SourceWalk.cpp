/*
 * Walks a source folder tree depth first and offers what it finds to a SourceVisitor, with helpers
 * the engines use on each file met. walkSourceTree copies the caller's SourceFilter, adds the
 * job's own backups inside the folder to it, and hands it with a lazily read mount table to
 * TreeWalk. TreeWalk lists a whole folder with listFolder, whose directory handle is closed before
 * any sub-folder is entered, so however deep the tree only one is open at a time. It offers the
 * files first, then recurses into each sub-folder, and a sub-folder on a device other than its
 * parent's is checked against MountCrossings and may be left out.
 */
#include "core/engines/sources/SourceWalk.h"

#include "core/engines/destinations/Destinations.h"
#include "core/engines/sources/Masks.h"
#include "core/engines/sources/MountCrossings.h"
#include "core/platform/NativeName.h"
#include "core/platform/StaleTemporaries.h"
#include "core/platform/SystemError.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace mirtavel {

SourceFilter SourceFilter::folderEntry(const Excecoes& excecoes)
{
    SourceFilter filter;
    // Exceptions not in force leave m_excecoes null, so takes() keeps every file that is not left
    // out.
    if (excecoes.inForce())
        filter.m_excecoes = &excecoes;
    return filter;
}

SourceFilter SourceFilter::extensionEntry(QString ext)
{
    SourceFilter filter;
    filter.m_byExtension = true;
    filter.m_ext = std::move(ext);
    return filter;
}

void SourceFilter::leaveOut(const QStringList& paths)
{
    for (const QString& path : paths)
        m_leftOut.insert(path);
}

bool SourceFilter::takes(const SourceFile& file) const
{
    // Left-out paths win over both kinds of entry, and an extension entry never consults the
    // exceptions.
    if (m_leftOut.contains(file.path))
        return false;
    if (m_byExtension)
        return hasExtension(file.name, m_ext);
    return !m_excecoes || !m_excecoes->excludes(file.name);
}

QStringList ownBackupsInside(const QString& folder, const QStringList& backups)
{
    // Only an absolute folder can be matched against the resolved backup paths; an empty or
    // relative one leaves nothing out.
    if (folder.isEmpty() || !folder.startsWith(QLatin1Char('/')))
        return {};
    const QString walked = QDir::cleanPath(folder);
    const QString resolved = resolvedPath(walked);
    QStringList inside;
    for (const QString& backup : backups) {
        // A backup equal to the folder itself is kept, and only those below it are taken. Each is
        // renamed under the folder as walked: with "/home/u/docs/" resolving to "/mnt/docs",
        // backup "/mnt/docs/old" becomes "/home/u/docs/old", the same name the walk builds and the
        // filter compares.
        if (backup != resolved && isAtOrBelow(backup, resolved))
            inside << QDir::cleanPath(walked + backup.mid(resolved.size()));
    }
    return inside;
}

QString unsavableReason(const SourceFile& file)
{
    // Only Special entries are refused; links and regular files get an empty reason.
    if (file.kind == SourceKind::Special)
        return QStringLiteral("Not a regular file (socket, fifo or device); skipped");
    return QString();
}

std::int64_t savedSize(const SourceFile& file)
{
    struct stat info
    {
    };
    const QByteArray path = nativeName(file.path);
    // A link the walk met is measured with lstat, whose size is the length of its target path, and
    // anything else with stat. A failed look, such as a file removed since the walk, gives 0.
    const int looked = file.kind == SourceKind::Symlink ? ::lstat(path.constData(), &info)
                                                        : ::stat(path.constData(), &info);
    if (looked != 0)
        return 0;
    return info.st_size;
}

QString withoutTrailingSlash(QString folder)
{
    // One character is always kept, so "/" and "//" both end as "/".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

namespace {

struct SubFolder
{
    QString path;
    std::optional<dev_t> device; // unknown when it could not be looked at
};

struct Listing
{
    std::vector<SourceFile> files;
    std::vector<SubFolder> folders;
};

struct EntryKind
{
    SourceKind kind = SourceKind::Regular;
    bool isFolder = false;
    std::optional<dev_t> device; // of a folder
};

// Reads as "folder: system message".
QString failureText(const QString& folder, int error)
{
    return folder + QLatin1String(": ") + systemError(error);
}

// The kind of an entry from its listed type. A folder costs a stat for its
// device, which tells a mount point; an automount is not set off by it.
std::optional<EntryKind> kindOf(int folderFd, const dirent& entry)
{
    // d_type is only a hint. DT_UNKNOWN, which some file systems always report, and DT_DIR are
    // checked with fstatat relative to the open folder without following links, so a link to a
    // folder becomes a Symlink file, and types that are not folder, file or link fall to DT_FIFO
    // and so to Special.
    unsigned char type = entry.d_type;
    EntryKind kind;
    if (type == DT_UNKNOWN || type == DT_DIR) {
        struct stat info
        {
        };
        if (::fstatat(folderFd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) == 0) {
            type = S_ISDIR(info.st_mode)   ? DT_DIR
                   : S_ISREG(info.st_mode) ? DT_REG
                   : S_ISLNK(info.st_mode) ? DT_LNK
                                           : DT_FIFO;
            if (type == DT_DIR)
                kind.device = info.st_dev;
        } else if (type == DT_UNKNOWN) {
            return std::nullopt; // gone since it was listed
        }
    }
    // A DT_DIR whose fstatat failed still counts as a folder, with no device, so TreeWalk::leftOut
    // walks into it.
    kind.isFolder = type == DT_DIR;
    kind.kind = type == DT_REG   ? SourceKind::Regular
                : type == DT_LNK ? SourceKind::Symlink
                                 : SourceKind::Special;
    return kind;
}

struct DirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Lists one folder; hidden entries are listed too, "." and ".." are not.
std::optional<QString> listFolder(const QString& folder, Listing& listing)
{
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(nativeName(folder).constData()));
    if (!dir)
        return failureText(folder, errno);
    // "/" already ends in a separator, so its entries become "/etc", not "//etc".
    const QString head = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (;;) {
        // readdir returns null both at the end and on failure. Only errno, cleared before each
        // call and checked after the loop, tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry)
            break;
        const char* rawName = entry->d_name;
        if (rawName[0] == '.' && (rawName[1] == '\0' || (rawName[1] == '.' && rawName[2] == '\0')))
            continue;
        // A file this program is writing (or a killed run left) is no file of the user's.
        if (isProgramTemporary(rawName))
            continue;
        // Names are filtered before the stat, so skipped entries cost no system call.
        const auto kind = kindOf(::dirfd(dir.get()), *entry);
        // An entry gone between readdir and fstatat is dropped without a word.
        if (!kind)
            continue;
        const QString name = nameFromNative(rawName);
        if (kind->isFolder)
            listing.folders.push_back({head + name, kind->device});
        else
            listing.files.push_back({head + name, name, kind->kind, folder});
    }
    if (errno != 0)
        return failureText(folder, errno);
    return std::nullopt;
}

std::optional<dev_t> deviceOf(const QString& folder)
{
    struct stat info
    {
    };
    // stat follows links, so a walk rooted at a link starts from the device of the folder it leads
    // to. If this fails, the root's device is unknown and every sub-folder whose device is known
    // counts as a crossing.
    if (::stat(nativeName(folder).constData(), &info) != 0)
        return std::nullopt;
    return info.st_dev;
}

class TreeWalk
{
public:
    TreeWalk(const SourceFilter& filter, EngineContext& context, SourceVisitor& visitor,
             MountCrossings& crossings)
        : m_filter(filter), m_context(context), m_visitor(visitor), m_crossings(crossings)
    {}

    // Any failure or stop, here or in a sub-folder, returns at once, so folderDone is then called
    // neither for this folder nor for any folder above it.
    EntryOutcome walk(const QString& folder, std::optional<dev_t> device)
    {
        Listing listing;
        if (auto failure = listFolder(folder, listing))
            return EntryOutcome::failed(*failure);
        m_context.feedback.ShowStatus(statusText(folder));
        m_visitor.folderEntered(folder);
        for (const SourceFile& file : listing.files) {
            // The yield runs after every file, taken or not, so a folder of many filtered-out
            // files still lets the front end handle events and stop the walk.
            if (m_filter.takes(file) && !m_visitor.visit(file))
                return EntryOutcome::stoppedByUser();
            if (!m_context.feedback.yield())
                return EntryOutcome::stoppedByUser();
        }
        for (const SubFolder& sub : listing.folders) {
            if (!m_filter.enters(sub.path) || leftOut(sub, device))
                continue;
            // Each sub-folder is compared with its own device, so a mount inside a walked mount is
            // judged against its direct parent.
            EntryOutcome outcome = walk(sub.path, sub.device);
            if (!outcome.ok())
                return outcome;
        }
        m_visitor.folderDone(folder);
        return EntryOutcome::done();
    }

private:
    bool leftOut(const SubFolder& sub, std::optional<dev_t> parentDevice)
    {
        // An unknown device, or the parent's own, means no mount was crossed, and the mount table
        // is consulted only when the two differ.
        if (!sub.device || sub.device == parentDevice)
            return false;
        const QString fileSystem = m_crossings.leftOutAt(*sub.device, sub.path);
        if (fileSystem.isEmpty())
            return false;
        m_visitor.mountLeftOut(sub.path, fileSystem);
        return true;
    }

    const SourceFilter& m_filter;
    EngineContext& m_context;
    SourceVisitor& m_visitor;
    MountCrossings& m_crossings;
};

} // namespace

EntryOutcome walkSourceTree(const QString& folder, const SourceFilter& filter,
                            EngineContext& context, SourceVisitor& visitor)
{
    // An empty folder name walks nothing and counts as done.
    if (folder.isEmpty())
        return EntryOutcome::done();
    // This is a copy, so the backups left out for this walk do not stay in the caller's filter.
    SourceFilter walked = filter;
    if (!context.ownBackups.isEmpty())
        walked.leaveOut(ownBackupsInside(folder, context.ownBackups));
    // A table is made for each walk, and MountCrossings reads it only at the first change of
    // device.
    const SystemMountTable mounts;
    MountCrossings crossings(mounts);
    return TreeWalk(walked, context, visitor, crossings).walk(folder, deviceOf(folder));
}

} // namespace mirtavel
