/*
 * Walks a source tree depth first and hands each file the filter takes to a visitor.
 * walkSourceTree first gives a copy of the filter the run's own backups found inside the walked
 * folder as paths to leave out. walkFolder lists a whole folder before visiting anything, then
 * visits its files, then descends into the subfolders the filter enters, and calls folderDone once
 * that subtree is finished. A folder that cannot be listed, a visitor that returns false or a
 * feedback yield that returns false ends the whole walk at once.
 */
#include "engines/SourceWalk.h"

#include "engines/Destinations.h"
#include "engines/Masks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    // An empty slot 0 leaves m_excecoes null, so takes accepts every file that was not left out.
    if (excecoes.inForce())
        filter.m_excecoes = &excecoes;
    return filter;
}

// An extension entry ignores the exception table and takes only the names that hasExtension
// accepts for ext.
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
    // Left-out paths match by exact text, so they count only when spelled like the listing's head
    // + name.
    if (m_leftOut.contains(file.path))
        return false;
    if (m_byExtension)
        return hasExtension(file.name, m_ext);
    return !m_excecoes || !m_excecoes->excludes(file.name);
}

QStringList ownBackupsInside(const QString& folder, const QStringList& backups)
{
    // An empty or relative folder yields nothing to leave out.
    if (folder.isEmpty() || !folder.startsWith(QLatin1Char('/')))
        return {};
    const QString walked = QDir::cleanPath(folder);
    const QString resolved = resolvedPath(walked);
    QStringList inside;
    for (const QString& backup : backups) {
        // Each backup is mapped from the resolved spelling back to the walked one. If resolvedPath
        // turned "/data" into "/mnt/d", the backup "/mnt/d/bk" becomes "/data/bk". A backup equal
        // to the folder itself is not left out.
        if (backup != resolved && isAtOrBelow(backup, resolved))
            inside << QDir::cleanPath(walked + backup.mid(resolved.size()));
    }
    return inside;
}

QString unsavableReason(const SourceFile& file)
{
    // Only Special entries get a reason; regular files and links give an empty text.
    if (file.kind == SourceKind::Special)
        return QStringLiteral("Not a regular file (socket, fifo or device); skipped");
    return QString();
}

namespace {

struct Listing
{
    std::vector<SourceFile> files;
    std::vector<QString> folders;
};

QString failureText(const QString& folder, int error)
{
    return folder + QLatin1String(": ") + QString::fromLocal8Bit(std::strerror(error));
}

// The kind of an entry from its listed type; only a file system that does not
// give types costs a stat here.
std::optional<SourceKind> kindOf(int folderFd, const dirent& entry, bool& isFolder)
{
    unsigned char type = entry.d_type;
    // Only when the listing gives no type is the entry stat'ed, without following links, so a link
    // is reported as a link and not as its target.
    if (type == DT_UNKNOWN) {
        struct stat info
        {
        };
        if (::fstatat(folderFd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt; // gone since it was listed
        type = S_ISDIR(info.st_mode)   ? DT_DIR
               : S_ISREG(info.st_mode) ? DT_REG
               : S_ISLNK(info.st_mode) ? DT_LNK
                                       : DT_FIFO;
    }
    // A link to a folder is typed DT_LNK, not DT_DIR, so it is listed as a Symlink file and never
    // descended into.
    isFolder = type == DT_DIR;
    switch (type) {
    case DT_REG:
        return SourceKind::Regular;
    case DT_LNK:
        return SourceKind::Symlink;
    default:
        return SourceKind::Special;
    }
}

struct DirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Lists one folder; hidden entries are listed too, "." and ".." are not.
std::optional<QString> listFolder(const QString& folder, Listing& listing)
{
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(QFile::encodeName(folder).constData()));
    if (!dir)
        return failureText(folder, errno);
    // When folder is "/", no second slash is added, so paths come out as "/name" rather than
    // "//name".
    const QString head = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (;;) {
        // readdir returns null both at the end and on an error; errno, reset before each call,
        // tells the two apart at the check below.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry)
            break;
        const char* rawName = entry->d_name;
        if (rawName[0] == '.' && (rawName[1] == '\0' || (rawName[1] == '.' && rawName[2] == '\0')))
            continue;
        bool isFolder = false;
        const auto kind = kindOf(::dirfd(dir.get()), *entry, isFolder);
        // An entry that vanished between listing and stat is skipped silently.
        if (!kind)
            continue;
        const QString name = QFile::decodeName(rawName);
        if (isFolder)
            listing.folders.push_back(head + name);
        else
            listing.files.push_back({head + name, name, *kind, folder});
    }
    if (errno != 0)
        return failureText(folder, errno);
    return std::nullopt;
}

EntryOutcome walkFolder(const QString& folder, const SourceFilter& filter, EngineContext& context,
                        SourceVisitor& visitor)
{
    Listing listing;
    if (auto failure = listFolder(folder, listing))
        return EntryOutcome::failed(*failure);
    // The status is shown once per folder, after its listing has succeeded.
    context.feedback.ShowStatus(statusText(folder));
    for (const SourceFile& file : listing.files) {
        if (filter.takes(file) && !visitor.visit(file))
            return EntryOutcome::stoppedByUser();
        // yield runs after every listed file, skipped ones included, so a stop request is noticed
        // even in a folder where the filter takes nothing.
        if (!context.feedback.yield())
            return EntryOutcome::stoppedByUser();
    }
    // Subfolders come only after all files of this folder, in listing order.
    for (const QString& sub : listing.folders) {
        if (!filter.enters(sub))
            continue;
        EntryOutcome outcome = walkFolder(sub, filter, context, visitor);
        // A failure or stop deep in the tree returns up through every level unchanged.
        if (!outcome.ok())
            return outcome;
    }
    // folderDone is reached only when the whole subtree finished without failure or stop.
    visitor.folderDone(folder);
    return EntryOutcome::done();
}

} // namespace

EntryOutcome walkSourceTree(const QString& folder, const SourceFilter& filter,
                            EngineContext& context, SourceVisitor& visitor)
{
    if (folder.isEmpty())
        return EntryOutcome::done();
    if (context.ownBackups.isEmpty())
        return walkFolder(folder, filter, context, visitor);
    // The filter is copied, so the caller's filter is left unchanged.
    SourceFilter withoutBackups = filter;
    withoutBackups.leaveOut(ownBackupsInside(folder, context.ownBackups));
    return walkFolder(folder, withoutBackups, context, visitor);
}

} // namespace mirtavel
