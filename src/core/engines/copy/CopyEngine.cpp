#include "core/engines/copy/CopyEngine.h"

#include "core/engines/copy/FileCopy.h"
#include "core/engines/destinations/MirrorPaths.h"
#include "core/engines/sources/SourceWalk.h"

#include <QFileInfo>
#include <cstring>

namespace mirtavel {

namespace {

constexpr int kCopyWarning = 244;
constexpr std::int64_t kProgressStep = std::int64_t{64} << 20;

// Copies each file the walk takes to its mirrored place.
class CopyVisitor final : public SourceVisitor
{
public:
    CopyVisitor(EngineContext& context, const QString& destino, bool makesEveryFolder = false)
        : m_context(context), m_destino(destino), m_makesEveryFolder(makesEveryFolder),
          m_earlierVersion(context.earlierVersion.isEmpty()
                               ? QString()
                               : withTrailingSeparator(context.earlierVersion))
    {
        m_copier.setOnlyChanged(context.copiesOnlyChanged);
        // A large file moves the progress on while it is copied, and a stop
        // asked meanwhile ends it there.
        m_copier.setChunkProgress(kProgressStep, [this](std::int64_t bytes) {
            m_context.feedback.progress(m_context.filesDone + m_context.filesUnchanged,
                                        m_context.bytesDone + bytes, 0, 0);
            return m_context.feedback.yield();
        });
    }

    bool visit(const SourceFile& file) override
    {
        if (!m_context.destinationFailure.isEmpty())
            return false;
        // The files of one folder share their target folder.
        if (file.folder != m_sourceFolder || m_targetFolder.isEmpty()) {
            m_sourceFolder = file.folder;
            const QString mirror = MirrorFolder(file.path);
            m_targetFolder = m_destino + mirror;
            m_earlierFolder = m_earlierVersion.isEmpty() ? QString() : m_earlierVersion + mirror;
        }
        return copy(file.path, file.name, file.kind, false, m_targetFolder, m_earlierFolder);
    }

    void folderDone(const QString& folder) override
    {
        const QString target = targetOf(folder);
        // An empty folder is saved too; one that cannot be made is said as a
        // file that cannot be copied is.
        if (m_makesEveryFolder && m_context.destinationFailure.isEmpty()) {
            const FileCopyResult made = m_copier.makeTargetFolder(target);
            if (made.destinationFault)
                m_context.destinationFailure = target + QLatin1Char('=') + made.error;
            else if (!made.ok())
                m_context.warnFile(kCopyWarning, folder, made.error);
        }
        FileCopier::copyFolderMetadata(folder, target);
    }

    // The folders above `folder` (up to, not with, "/") keep their bits and
    // times in the mirror too, as with cp -p --parents: a private home folder
    // stays private below the destination.
    void keepParentFolders(const QString& folder)
    {
        QString parent = withoutTrailingSlash(folder);
        if (!parent.startsWith(QLatin1Char('/')) || isNetworkPath(parent))
            return;
        for (;;) {
            parent = parent.left(parent.lastIndexOf(QLatin1Char('/')));
            if (parent.isEmpty())
                return;
            FileCopier::copyFolderMetadata(parent, targetOf(parent));
        }
    }

    // False once the destination failed (no later file could be saved either)
    // or a stop was asked.
    bool copy(const QString& path, const QString& name, SourceKind kind, bool followLink)
    {
        const QString mirror = MirrorFolder(path);
        return copy(path, name, kind, followLink, m_destino + mirror,
                    m_earlierVersion.isEmpty() ? QString() : m_earlierVersion + mirror);
    }

private:
    // Where the copies of a source folder's files land.
    QString targetOf(const QString& folder) const
    {
        return m_destino + MirrorFolder(withoutTrailingSlash(folder) + QLatin1String("/-"));
    }

    bool copy(const QString& path, const QString& name, SourceKind kind, bool followLink,
              const QString& folder, const QString& earlierFolder)
    {
        if (const QString reason = unsavableReason({path, name, kind, QString()});
            !reason.isEmpty()) {
            m_context.warnFile(kCopyWarning, path, reason);
            return true;
        }
        const FileCopyResult result =
            kind == SourceKind::Symlink
                ? m_copier.copyLink(path, folder, name)
                : m_copier.copyFile(path, folder, name, followLink, earlierFolder);
        if (result.stopped)
            return false;
        if (result.unchanged) {
            m_context.fileUnchanged();
            return true;
        }
        if (result.ok()) {
            if (result.changed)
                m_context.warnChanged(path);
            m_context.fileDone(result.bytes);
            return true;
        }
        if (result.destinationFault) {
            m_context.destinationFailure = folder + name + QLatin1Char('=') + result.error;
            return false;
        }
        m_context.warnFile(kCopyWarning, path, result.error);
        return true;
    }

    EngineContext& m_context;
    const QString& m_destino;
    const bool m_makesEveryFolder;
    const QString m_earlierVersion; // with its separator; empty without one
    FileCopier m_copier;
    QString m_sourceFolder;
    QString m_targetFolder;
    QString m_earlierFolder;
};

// Copies only go below a local folder: a share that is not mounted has no
// path here, and a relative one would land wherever the program runs.
QString unusableDestination(const QString& destino)
{
    if (destino.startsWith(QLatin1Char('/')) && !isNetworkPath(destino))
        return QString();
    return QStringLiteral("%1: not a local folder").arg(destino);
}

// What the entry copied is on the disk before it counts as saved; a
// destination that cannot flush it has failed.
bool onDisk(const QString& destino, EngineContext& context)
{
    const int error = FileCopier::syncFileSystem(destino);
    if (error == 0)
        return true;
    context.destinationFailure =
        destino + QLatin1Char('=') + QString::fromLocal8Bit(std::strerror(error));
    return false;
}

EntryOutcome copyTree(const QString& folder, QString& destino, EngineContext& context,
                      const SourceFilter& filter)
{
    if (folder.isEmpty())
        return EntryOutcome::done();
    if (!QFileInfo(folder).isDir())
        return EntryOutcome::failed(QStringLiteral("%1: no such folder").arg(folder));
    if (destino.isEmpty())
        return EntryOutcome::done();
    if (QString problem = unusableDestination(destino); !problem.isEmpty())
        return EntryOutcome::failed(problem);
    destino = withTrailingSeparator(destino);
    CopyVisitor visitor(context, destino, filter.keepsEveryFolder());
    const EntryOutcome outcome = walkSourceTree(folder, filter, context, visitor);
    if (!context.destinationFailure.isEmpty())
        return EntryOutcome::destinationFault();
    if (outcome.stopped)
        return outcome;
    if (outcome.ok())
        visitor.keepParentFolders(folder);
    if (!onDisk(destino, context))
        return EntryOutcome::destinationFault();
    return outcome;
}

SourceKind kindOfFile(const QFileInfo& info)
{
    if (info.isFile())
        return SourceKind::Regular;
    return SourceKind::Special;
}

} // namespace

EntryOutcome CopyFolder(const QString& source, QString& destino, EngineContext& context)
{
    return copyTree(source, destino, context, SourceFilter::folderEntry(context.excecoes));
}

EntryOutcome CopyExt(const QString& folder, QString& destino, EngineContext& context,
                     const QString& ext)
{
    return copyTree(folder, destino, context, SourceFilter::extensionEntry(ext));
}

EntryOutcome CopyOneFile(const QString& path, QString& destino, EngineContext& context)
{
    if (path.isEmpty())
        return EntryOutcome::done();
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return EntryOutcome::failed(QStringLiteral("%1: no such file").arg(path));
    if (destino.isEmpty())
        return EntryOutcome::done();
    if (QString problem = unusableDestination(destino); !problem.isEmpty())
        return EntryOutcome::failed(problem);
    destino = withTrailingSeparator(destino);
    context.feedback.ShowStatus(statusText(path));
    CopyVisitor visitor(context, destino);
    // The user named this file: a link is followed to the file it names.
    if (!visitor.copy(path, info.fileName(), kindOfFile(info), true))
        return context.destinationFailure.isEmpty() ? EntryOutcome::stoppedByUser()
                                                    : EntryOutcome::destinationFault();
    visitor.keepParentFolders(path);
    if (!onDisk(destino, context))
        return EntryOutcome::destinationFault();
    return context.feedback.yield() ? EntryOutcome::done() : EntryOutcome::stoppedByUser();
}

} // namespace mirtavel
