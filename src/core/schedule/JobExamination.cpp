/*
 * Checks a backup job before it runs and previews what it would save. examineJob takes the
 * destination verdict and hands it, with the mount table, to examineSources. That function
 * examines each filled source slot, flags a short archive password and lists the paths the job
 * itself writes, so that sources holding them can be found. previewEntry then walks one examined
 * entry with a PreviewVisitor to count files and bytes, using a CopyLookup of the destination for
 * a copy job. The remaining functions build warning lines from the program's numbered texts.
 */
#include "core/schedule/JobExamination.h"

#include "core/engines/copy/CopyLookup.h"
#include "core/engines/copy/DestinationRoot.h"
#include "core/engines/destinations/MirrorPaths.h"
#include "core/engines/sources/Masks.h"
#include "core/engines/sources/SourceWalk.h"
#include "core/engines/zip/ZipEngine.h"
#include "core/platform/SystemError.h"
#include "core/text/QuotedValue.h"
#include "core/text/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <zip.h>

namespace mirtavel {

namespace {

constexpr int kCopyWarningText = 244;
constexpr int kGatherWarningText = 256;
constexpr int kShortPasswordText = 267;
constexpr int kOwnBackupsText = 268;
constexpr int kNothingSavedText = 271;
constexpr int kDestinationFailedText = 270;
// One archive name per hour of the day, hours 0 to 23, as ownBackupsOf lists them.
constexpr int kHours = 24;

bool isArchiveJob(const BackUpJob& job)
{
    // Any nonzero Tipo counts as an archive job, zero as a copy job.
    return job.Tipo != 0;
}

// Why `path` is not an existing folder (or, with `wantFolder` false, file).
QString existenceProblem(const QString& path, bool wantFolder)
{
    if (!path.startsWith(QLatin1Char('/')))
        return QStringLiteral("not an absolute path");
    struct stat info
    {
    };
    // stat follows links, so a link to a folder passes as a folder; the system's own error text is
    // returned.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return systemError(errno);
    if (wantFolder && !S_ISDIR(info.st_mode))
        return systemError(ENOTDIR);
    if (!wantFolder && S_ISDIR(info.st_mode))
        return systemError(EISDIR);
    return QString();
}

// Why a source that exists holds no file system although one belongs there:
// below a mount point of /etc/fstab that is not mounted, or an empty mount
// point of a removable medium. Such a folder is empty or stale, never the data.
QString notMountedProblem(const QString& folder, const MountTable& table)
{
    const std::vector<MountPoint> mounted = table.mounts();
    if (mounted.empty())
        return QString(); // nothing to tell by
    const QString path = resolvedPath(QDir::cleanPath(folder));
    const auto isMounted = [&](const QString& point) {
        return std::any_of(mounted.begin(), mounted.end(),
                           [&](const MountPoint& mount) { return mount.path == point; });
    };
    for (const QString& listed : table.fstabMountPoints()) {
        const QString point = QDir::cleanPath(listed);
        // Every fstab point is checked, not only the nearest, so a source below any listed point
        // that is not mounted is refused.
        if (isAtOrBelow(path, point) && !isMounted(point))
            return QStringLiteral("not mounted");
    }
    const QDir::Filters anything =
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    // For a removable medium the folder must also be empty, hidden and system entries included,
    // before it counts as not mounted.
    if (!missingMedium(path, mounted).isEmpty() && QDir(path).isEmpty(anything))
        return QStringLiteral("not mounted");
    return QString();
}

EntryExamination examineEntry(int index, const QString& local, const QString& kind,
                              const MountTable& mounts)
{
    EntryExamination entry;
    entry.index = index;
    entry.local = local;
    entry.kind = kind;
    // Kinds are compared exactly, as the job file stores them.
    if (kind == QLatin1String("folder")) {
        entry.folder = local;
        entry.problem = existenceProblem(local, true);
    } else if (kind == QLatin1String("file")) {
        entry.problem = existenceProblem(local, false);
    } else if (kind == QLatin1String("ext")) {
        entry.folder = MaskFolder(local);
        entry.extension = entryExtension(local);
        // An ext entry without an extension is refused before its folder is checked.
        entry.problem = entry.extension.isEmpty() ? QStringLiteral("not of the form FOLDER/*.EXT")
                                                  : existenceProblem(entry.folder, true);
    } else {
        entry.problem =
            QStringLiteral("unknown kind %1 (folder, file or ext)").arg(quotedValue(kind));
    }
    // The mount check looks at the entry's folder, or for a file entry at the folder holding it,
    // and its result replaces problem.
    if (entry.runs())
        entry.problem = notMountedProblem(
            entry.folder.isEmpty() ? QFileInfo(local).path() : entry.folder, mounts);
    return entry;
}

// Every file a job ever writes its backups into, resolved: below each version of
// a copy job's destination the mirrored trees; for a ZIP job its archives.
QStringList ownBackupsOf(const BackUpJob& job, const QString& unversioned)
{
    // No destination gives no backups, so nothing is flagged as the job's own.
    if (unversioned.isEmpty())
        return {};
    QStringList backups;
    for (const QString& destination : destinationFamily(unversioned, job.Versions)) {
        if (!isArchiveJob(job)) {
            const QString base = resolvedPath(QDir::cleanPath(destination));
            // A copy job mirrors into the Root and LAN folders below each version's destination.
            backups << base + QLatin1String("/Root") << base + QLatin1String("/LAN");
        } else if (destination.contains(QLatin1Char('.'))) {
            // A destination containing a dot is taken as the archive file itself.
            backups << resolvedPath(QDir::cleanPath(destination));
        } else {
            // Otherwise the job writes one archive per hour, so all 24 names are listed.
            for (int hour = 0; hour < kHours; ++hour)
                backups << resolvedPath(ZipFileName(destination, hour, QString()));
        }
    }
    return backups;
}

// Counts what the engine would take, and says what it would leave out.
class PreviewVisitor final : public SourceVisitor
{
public:
    // `copies` looks at the copies of a copy job; an archive has none, being
    // written whole beside the previous one.
    PreviewVisitor(EntryPreview& preview, int warningText, CopyLookup* copies,
                   bool keepsEveryFolder)
        : m_preview(preview), m_warningText(warningText), m_copies(copies),
          m_keepsEveryFolder(keepsEveryFolder)
    {}

    // Copies only what changed, linking unchanged files from the earlier version.
    void copyOnlyChanged() { m_onlyChanged = true; }

    bool visit(const SourceFile& file) override
    {
        if (const QString reason = unsavableReason(file); !reason.isEmpty()) {
            // An unsavable file is neither counted nor sized, only warned about.
            m_preview.warnings << textOrEmpty(m_warningText) + file.path + QLatin1Char('=') +
                                      reason;
            return true;
        }
        if (leftAlone(file)) {
            // A file the lookup would not copy again is counted as unchanged and adds no bytes.
            ++m_preview.unchanged;
            return true;
        }
        // Both engines keep a link as a link.
        ++m_preview.files;
        const std::int64_t size = savedSize(file);
        m_preview.bytes += size;
        // Only growth over an earlier copy counts as needed space: a 10 MB file whose earlier copy
        // holds 4 MB needs 6 MB, and one whose copy holds 12 MB needs 0.
        m_preview.bytesNeeded += std::max<std::int64_t>(0, size - earlierCopySize(file));
        return true;
    }

    // Appending a made-up child "/-" lets MirrorFolder, which elsewhere takes a file's path, give
    // the mirror of the folder itself. This happens only for a copy job's folder entry whose
    // filter keeps every folder.
    void folderDone(const QString& folder) override
    {
        // A folder entry saves its empty folders too.
        if (m_copies && m_keepsEveryFolder)
            m_copies->lookAt(MirrorFolder(withoutTrailingSlash(folder) + QLatin1String("/-")));
    }

    void mountLeftOut(const QString& folder, const QString& fileSystem) override
    {
        m_preview.leftOut << folder + QLatin1String(" (") + fileSystem + QLatin1Char(')');
    }

private:
    bool leftAlone(const SourceFile& file) const
    {
        // Without only-changed copying, or for an archive with no lookup, every file counts as one
        // to save.
        if (!m_onlyChanged || !m_copies)
            return false;
        // Any answer but CopyNeed::Copy means the file is left alone.
        return m_copies->need(file.path, file.kind == SourceKind::Symlink, MirrorFolder(file.path),
                              file.name) != CopyNeed::Copy;
    }

    std::int64_t earlierCopySize(const SourceFile& file) const
    {
        // An archive has no earlier copy, so its whole size is needed.
        return m_copies ? m_copies->copySize(MirrorFolder(file.path), file.name) : 0;
    }

    EntryPreview& m_preview;
    int m_warningText;
    CopyLookup* m_copies;
    bool m_keepsEveryFolder;
    bool m_onlyChanged = false;
};

} // namespace

JobExamination examineSources(const BackUpJob& job, const MediaVerdict& media,
                              const MountTable& mounts)
{
    JobExamination exam;
    exam.media = media;
    exam.ownBackups = ownBackupsOf(job, media.unversioned);
    // An empty password is not flagged; only a nonempty one shorter than kShortestZipPassword is.
    exam.shortPassword =
        isArchiveJob(job) && !job.Senha.isEmpty() && job.Senha.size() < kShortestZipPassword;
    // The archive folder is checked through the name of the hour-0 archive.
    if (isArchiveJob(job) && media.ok())
        exam.archiveProblem = archiveFolderProblem(ZipFileName(media.destination, 0, QString()));
    if (!isArchiveJob(job) && media.ok())
        exam.copyDestinationProblem = destinationProblem(media.destination);
    for (int j = 0; j < kSlotCount; ++j) {
        const QString& local = job.Local.at(static_cast<std::size_t>(j));
        // Empty slots are skipped, yet each entry keeps its slot number j in index.
        if (local.isEmpty())
            continue;
        EntryExamination entry =
            examineEntry(j, local, job.LocalTipo.at(static_cast<std::size_t>(j)), mounts);
        // Own backups are looked for only inside a folder or ext entry that runs; a file entry has
        // no folder.
        if (entry.runs() && !entry.folder.isEmpty())
            entry.ownBackups = ownBackupsInside(entry.folder, exam.ownBackups);
        // An archive is in the way of an extension entry only when it has that extension.
        if (isArchiveJob(job) && !entry.extension.isEmpty())
            entry.ownBackups.removeIf([&](const QString& archive) {
                return !hasExtension(QFileInfo(archive).fileName(), entry.extension);
            });
        exam.entries.push_back(std::move(entry));
    }
    return exam;
}

JobExamination examineJob(const BackUpJob& job, const MediaPlace& place)
{
    // The destination is examined first; its verdict and the place's mount table then drive the
    // source checks.
    return examineSources(job, examineDestination(job.Destino, job.Versions, place), place.mounts);
}

QString entryProblemText(const BackUpJob& job, const EntryExamination& entry)
{
    if (!isArchiveJob(job))
        return textOrEmpty(kCopyWarningText) + entry.local + QLatin1Char('=') + entry.problem;
    // A file entry the library cannot open: the line of a file left out.
    if (entry.kind == QLatin1String("file") && entry.local.startsWith(QLatin1Char('/')))
        return leftOutText(ZIP_ER_OPEN, ZipEntryName(entry.local));
    return textOrEmpty(kGatherWarningText) + entry.local + QLatin1Char('=') + entry.problem;
}

QString entryFailureText(const BackUpJob& job, const EntryExamination& entry,
                         const QString& failure)
{
    // The same warning texts the preview uses for each job type.
    const int warning = isArchiveJob(job) ? kGatherWarningText : kCopyWarningText;
    return textOrEmpty(warning) + entry.local + QLatin1Char('=') + failure;
}

QString ownBackupsText(const EntryExamination& entry, const QString& destination)
{
    return textOrEmpty(kOwnBackupsText) + entry.local + QLatin1Char('=') + destination;
}

QString shortPasswordText()
{
    return textOrEmpty(kShortPasswordText);
}

QString emptyEntryText(const BackUpJob& job, const EntryExamination& entry)
{
    return entryFailureText(job, entry, QStringLiteral("no file to save"));
}

QString nothingSavedText()
{
    return textOrEmpty(kNothingSavedText);
}

EntryPreview previewEntry(const BackUpJob& job, const EntryExamination& entry,
                          const MediaVerdict& media, EngineContext& context)
{
    EntryPreview preview;
    // An entry that runs() rejects gives an empty preview: no files, bytes or warnings.
    if (!entry.runs())
        return preview;
    const bool archive = isArchiveJob(job);
    // Only a copy job can skip unchanged files; any SoAlterados other than kFalse turns this on.
    const bool onlyChanged = !archive && job.SoAlterados != kFalse;
    std::optional<CopyLookup> copies;
    if (!archive)
        copies.emplace(media.destination, onlyChanged ? media.earlierVersion : QString());
    const SourceFilter filter = entry.kind == QLatin1String("ext")
                                    ? SourceFilter::extensionEntry(entry.extension)
                                    : SourceFilter::folderEntry(context.excecoes);
    // Archive jobs get no lookup, so their preview counts every file in full.
    PreviewVisitor visitor(preview, archive ? kGatherWarningText : kCopyWarningText,
                           copies ? &*copies : nullptr,
                           entry.kind == QLatin1String("folder") && filter.keepsEveryFolder());
    if (onlyChanged)
        visitor.copyOnlyChanged();
    if (entry.kind == QLatin1String("file")) {
        // The user named this file: a link is followed to the file it names.
        const QFileInfo info(entry.local);
        // isFile follows links, so a link to a file is previewed as that file.
        if (info.isFile()) {
            visitor.visit({entry.local, info.fileName(), SourceKind::Regular, info.path()});
        } else if (archive) {
            // An archive job reports a named non-file as left out, the same line entryProblemText
            // gives.
            preview.warnings << leftOutText(ZIP_ER_OPEN, ZipEntryName(entry.local));
        } else {
            // A copy job still visits it, as a special file, so visit's unsavableReason check
            // handles it.
            visitor.visit({entry.local, info.fileName(), SourceKind::Special, info.path()});
        }
    } else {
        // Folder and ext entries are walked with the filter; only the walk's failure is kept here,
        // because the counts reach preview through the visitor.
        preview.failure = walkSourceTree(entry.folder, filter, context, visitor).failure;
    }
    if (copies)
        preview.replaced = copies->replaced();
    return preview;
}

QString destinationFailedText(const QString& destination, const QString& problem)
{
    return textOrEmpty(kDestinationFailedText) + withTrailingSeparator(destination) +
           QLatin1Char('=') + problem;
}

} // namespace mirtavel
