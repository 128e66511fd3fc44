#include "core/engines/copy/CopyEngine.h"

#include "core/engines/copy/DestinationRoot.h"
#include "core/engines/copy/FileCopy.h"
#include "core/engines/copy/OrderedCopies.h"
#include "core/engines/destinations/MirrorPaths.h"
#include "core/engines/sources/SourceWalk.h"
#include "core/platform/SystemError.h"

#include <QFileInfo>
#include <QSet>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace mirtavel {

namespace {

constexpr int kCopyWarning = 244;
constexpr std::int64_t kProgressStep = std::int64_t{64} << 20;
// Files up to this size are copied on worker threads: a copy that short tells
// no progress of its own, and is over in a moment when a stop is asked.
constexpr std::int64_t kOnWorkersUpTo = std::int64_t{1} << 20;
// Files of one folder go to a worker together, so that one worker opens and
// fills a folder (workers in one folder wait on each other for its lock).
constexpr std::size_t kBatchFiles = 16;

// Files of one source folder that one worker copies in turn.
struct Batch
{
    QString folder; // the target folder, below the destination's root
    std::vector<FileCopier::Item> files;
    // The worker's results, in the files' order; the files after the last
    // result are the walking thread's to copy.
    std::vector<FileCopyResult> results;
};

// What the copiers of one entry write below: the destination's root and the
// earlier version's, open from the entry's start to its end.
struct EntryPlace
{
    UniqueFd root;
    UniqueFd earlierRoot;
    StampRulesCache rules;

    CopyPlace place() { return {root.get(), earlierRoot.get(), &rules}; }
};

// Copies each file the walk takes to its mirrored place. Regular files up to
// kOnWorkersUpTo are copied on worker threads, a folder's in batches, while
// the walk goes on; links, larger files (whose progress is told, and which a
// stop may cut) and the folders' bits and times are done on the walking
// thread, each in its turn, and every result is taken in the walk's order:
// the log and the counts are those of a copy on one thread.
class CopyVisitor final : public SourceVisitor
{
public:
    CopyVisitor(EngineContext& context, const QString& destino, EntryPlace& place,
                bool makesEveryFolder, int workers, int spareWorkers = 0)
        : m_context(context), m_destino(destino), m_makesEveryFolder(makesEveryFolder),
          m_copies(
              workers,
              [&context, &place](FileCopier& worker) {
                  worker.setPlace(place.place());
                  worker.setOnlyChanged(context.copiesOnlyChanged);
                  worker.setCopiesUpTo(kOnWorkersUpTo);
                  worker.setSharesFolders(true);
              },
              spareWorkers)
    {
        m_copier.setPlace(place.place());
        m_copier.setOnlyChanged(context.copiesOnlyChanged);
        m_copier.setSharesFolders(m_copies.workers() > 0);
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
        if (!going())
            return false;
        // The files of one folder share their target folder.
        if (file.folder != m_sourceFolder || m_targetFolder.isEmpty()) {
            m_sourceFolder = file.folder;
            m_targetFolder = MirrorFolder(file.path);
        }
        add(file.path, file.name, file.kind, false, m_targetFolder);
        return going();
    }

    void folderDone(const QString& folder) override
    {
        handOverBatch();
        m_copies.add([this, folder] { finishFolder(folder); });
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
            m_copier.keepFolder(parent, targetOf(parent));
        }
    }

    // Copies one file; a link is followed when `followLink`.
    void copy(const QString& path, const QString& name, SourceKind kind, bool followLink)
    {
        add(path, name, kind, followLink, MirrorFolder(path));
    }

    // Takes the results of every copy still under way, in their order: each
    // file the walk gave before it ended (a stop too) is copied, as on one
    // thread. Once the destination failed, those that wait are dropped.
    void finish()
    {
        if (going()) {
            handOverBatch();
            m_copies.finish();
        }
        m_copies.abandon();
    }

    // False once the destination failed (no later file could be saved either)
    // or a stop was asked during a large file.
    bool going() const { return m_context.destinationFailure.isEmpty() && !m_stopped; }

private:
    // Where the copies of a source folder's files land, below the destination.
    static QString targetOf(const QString& folder)
    {
        return MirrorFolder(withoutTrailingSlash(folder) + QLatin1String("/-"));
    }

    void add(const QString& path, const QString& name, SourceKind kind, bool followLink,
             const QString& folder)
    {
        if (const QString reason = unsavableReason({path, name, kind, QString()});
            !reason.isEmpty()) {
            handOverBatch();
            m_copies.add([this, path, reason] {
                if (going())
                    m_context.warnFile(kCopyWarning, path, reason);
            });
            return;
        }
        if (kind != SourceKind::Regular || followLink || m_copies.workers() == 0) {
            handOverBatch();
            m_copies.add([this, path, name, kind, followLink, folder] {
                if (!going())
                    return;
                take(path, folder + name,
                     kind == SourceKind::Symlink
                         ? m_copier.copyLink(path, folder, name)
                         : m_copier.copyFile(path, folder, name, followLink));
            });
            return;
        }
        if (m_batch && m_batch->folder != folder)
            handOverBatch();
        if (!m_batch) {
            m_batch = std::make_shared<Batch>();
            m_batch->folder = folder;
            m_batchFolders.insert(folder);
        }
        m_batch->files.push_back({path, name});
        if (m_batch->files.size() >= kBatchFiles)
            handOverBatch();
    }

    // Queues the files gathered for a worker.
    void handOverBatch()
    {
        if (!m_batch)
            return;
        std::shared_ptr<Batch> batch = std::move(m_batch);
        m_batch.reset();
        const int files = static_cast<int>(batch->files.size());
        m_copies.add(
            [batch](FileCopier& worker) {
                batch->results = worker.copyFiles(batch->folder, batch->files);
            },
            [this, batch] { takeBatch(*batch); }, files);
    }

    // Takes a batch's results in turn; the files a worker did not copy, large
    // ones among them, are copied here.
    void takeBatch(const Batch& batch)
    {
        for (std::size_t i = 0; i < batch.files.size() && going(); ++i) {
            const FileCopier::Item& file = batch.files[i];
            const QString target = batch.folder + file.name;
            if (i < batch.results.size() && !batch.results[i].tooLarge) {
                take(file.path, target, batch.results[i]);
                continue;
            }
            // A large file waited in the queue: a stop asked meanwhile ends
            // the entry before it, not one piece into it.
            if (i < batch.results.size() && !m_context.feedback.yield()) {
                m_stopped = true;
                return;
            }
            take(file.path, target, m_copier.copyFile(file.path, batch.folder, file.name, false));
        }
    }

    // Counts and logs one copy's result; `target` is below the destination.
    void take(const QString& path, const QString& target, const FileCopyResult& result)
    {
        Q_ASSERT(m_walker.isCurrent());
        if (result.stopped) {
            m_stopped = true;
            return;
        }
        if (result.unchanged) {
            m_context.fileUnchanged();
            return;
        }
        if (result.ok()) {
            if (result.replaced)
                m_copies.startSpareWorkers();
            if (result.changed)
                m_context.warnChanged(path);
            m_context.fileDone(result.bytes);
            return;
        }
        if (result.destinationFault) {
            m_context.destinationFailure = m_destino + target + QLatin1Char('=') + result.error;
            return;
        }
        m_context.warnFile(kCopyWarning, path, result.error);
    }

    void finishFolder(const QString& folder)
    {
        if (!going())
            return;
        const QString target = targetOf(folder);
        // A worker that copied into it made it, or said why it could not. An
        // empty folder is saved too; one that cannot be made is said as a file
        // that cannot be copied is.
        if (!m_batchFolders.remove(target) && m_makesEveryFolder) {
            const FileCopyResult made = m_copier.makeTargetFolder(target);
            if (made.destinationFault)
                m_context.destinationFailure = m_destino + target + QLatin1Char('=') + made.error;
            else if (!made.ok())
                m_context.warnFile(kCopyWarning, folder, made.error);
        }
        m_copier.keepFolder(folder, target);
    }

    ThreadOwner m_walker{ThreadOwner::Bind::Now}; // the thread that counts and logs
    EngineContext& m_context;
    const QString& m_destino; // with its separator
    const bool m_makesEveryFolder;
    FileCopier m_copier; // the walking thread's
    bool m_stopped = false;
    QString m_sourceFolder;
    QString m_targetFolder;
    std::shared_ptr<Batch> m_batch; // files gathered for a worker, not yet queued
    QSet<QString> m_batchFolders;   // target folders given to workers, not yet finished
    OrderedCopies m_copies;         // last: its workers end before the rest goes
};

// Copies only go below a local folder: a share that is not mounted has no
// path here, and a relative one would land wherever the program runs.
QString unusableDestination(const QString& destino)
{
    if (destino.startsWith(QLatin1Char('/')) && !isNetworkPath(destino))
        return QString();
    return QStringLiteral("%1: not a local folder").arg(destino);
}

// Opens what the entry's copies go below; a destination that cannot take
// them has failed, whatever the sources hold.
bool openPlace(const QString& destino, EngineContext& context, EntryPlace& place)
{
    OpenedDestination root = openDestination(destino);
    if (!root.problem.isEmpty()) {
        context.destinationFailure = destino + QLatin1Char('=') + root.problem;
        return false;
    }
    place.root = std::move(root.fd);
    if (context.copiesOnlyChanged)
        place.earlierRoot = openEarlierVersion(context.earlierVersion);
    return true;
}

// What the entry copied is on the disk before it counts as saved, flushed
// through the descriptor opened as the entry began: an error of writing back
// any copy since then is told here. A destination that cannot flush has failed.
bool onDisk(const QString& destino, EngineContext& context, const EntryPlace& place)
{
    if (::syncfs(place.root.get()) == 0)
        return true;
    context.destinationFailure = destino + QLatin1Char('=') + systemError(errno);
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
    EntryPlace place;
    if (!openPlace(destino, context, place))
        return EntryOutcome::destinationFault();
    CopyVisitor visitor(context, destino, place, filter.keepsEveryFolder(),
                        copyWorkers(context.copyThreads), spareCopyWorkers(context.copyThreads));
    const EntryOutcome outcome = walkSourceTree(folder, filter, context, visitor);
    visitor.finish();
    if (!context.destinationFailure.isEmpty())
        return EntryOutcome::destinationFault();
    if (outcome.stopped)
        return outcome;
    if (outcome.ok())
        visitor.keepParentFolders(folder);
    if (!onDisk(destino, context, place))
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
    EntryPlace place;
    if (!openPlace(destino, context, place))
        return EntryOutcome::destinationFault();
    CopyVisitor visitor(context, destino, place, false, 0);
    // The user named this file: a link is followed to the file it names.
    visitor.copy(path, info.fileName(), kindOfFile(info), true);
    if (!visitor.going())
        return context.destinationFailure.isEmpty() ? EntryOutcome::stoppedByUser()
                                                    : EntryOutcome::destinationFault();
    visitor.keepParentFolders(path);
    if (!onDisk(destino, context, place))
        return EntryOutcome::destinationFault();
    return context.feedback.yield() ? EntryOutcome::done() : EntryOutcome::stoppedByUser();
}

} // namespace mirtavel
