#include "core/engines/zip/ZipEngine.h"

#include "core/engines/destinations/MirrorPaths.h"
#include "core/engines/sources/SourceWalk.h"
#include "core/engines/zip/ZipArchiveWriter.h"
#include "core/platform/SystemError.h"
#include "core/text/Texts.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace mirtavel {

namespace {

enum ZipText : int
{
    kGatherWarning = 256,
    kCannotCreate = 257,
    kCreated = 258,
    kCannotAdd = 259,
    kCannotCompress = 260,
    kCannotClose = 261,
    kZipping = 262,
    kZipDone = 263,
    kZipNotVisible = 264,
    kZipFailed = 265,
    kChangedWhileSaved = 272,
};

constexpr int kCompressingPicture = 5;

void log(EngineContext& context, const QString& message, int logType)
{
    context.log.SaveToLog(message, context.jobName, logType);
}

// Appends each file and link the walk takes (links are stored as links);
// anything else is reported and left out. Folders are listed with a "/" at
// their end, before what they hold (unzip gives a folder its bits and time only
// then): all of them for a folder entry, empty ones too; for an extension entry
// those that hold a file taken.
class GatherVisitor final : public SourceVisitor
{
public:
    GatherVisitor(EngineContext& context, QStringList& list, bool everyFolder)
        : m_context(context), m_list(list), m_everyFolder(everyFolder)
    {}

    bool visit(const SourceFile& file) override
    {
        if (const QString reason = unsavableReason(file); !reason.isEmpty())
            m_context.warnFile(kGatherWarning, file.path, reason);
        else
            m_list.append(file.path);
        return true;
    }

    void folderEntered(const QString& folder) override
    {
        if (m_everyFolder)
            m_list.append(folderPath(folder));
        else
            m_listedBefore.push_back(m_list.size());
    }

    void folderDone(const QString& folder) override
    {
        if (m_everyFolder)
            return;
        const qsizetype before = m_listedBefore.back();
        m_listedBefore.pop_back();
        if (m_list.size() > before)
            m_list.insert(before, folderPath(folder));
    }

private:
    static QString folderPath(const QString& folder)
    {
        const QString path = withoutTrailingSlash(folder);
        return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    }

    EngineContext& m_context;
    QStringList& m_list;
    const bool m_everyFolder;
    std::vector<qsizetype> m_listedBefore; // the list's length as each open folder was entered
};

EntryOutcome gather(const QString& folder, const QString& destino, EngineContext& context,
                    const SourceFilter& filter, QStringList& list)
{
    if (folder.isEmpty() || destino.isEmpty())
        return EntryOutcome::done();
    if (!QFileInfo(folder).isDir())
        return EntryOutcome::failed(QStringLiteral("%1: no such folder").arg(folder));
    GatherVisitor visitor(context, list, filter.keepsEveryFolder());
    return walkSourceTree(folder, filter, context, visitor);
}

void warnLeftOut(EngineContext& context, int errorNumber, const QString& entryName)
{
    ++context.filesLeftOut;
    log(context, leftOutText(errorNumber, entryName), kLogWarning);
}

// The paths of the job's file entries: the user named these files, so a link
// there is followed to the file it names, as the copy engine does.
QSet<QString> namedFiles(const BackUpJob& job)
{
    QSet<QString> named;
    for (std::size_t i = 0; i < job.Local.size(); ++i)
        if (job.LocalTipo[i] == QLatin1String("file"))
            named.insert(job.Local[i]);
    return named;
}

// Orders every listed file; false when the front end asked to stop.
bool orderFiles(const QStringList& list, const QSet<QString>& namedFiles, ZipArchiveWriter& writer,
                EngineContext& context)
{
    for (const QString& path : list) {
        const QString entryName = ZipEntryName(path);
        const auto links = namedFiles.contains(path) ? ZipArchiveWriter::Links::Follow
                                                     : ZipArchiveWriter::Links::Keep;
        if (const int result = writer.orderFile(path, entryName, links); result != 0)
            warnLeftOut(context, result, entryName);
        if (!context.feedback.yield())
            return false;
    }
    return true;
}

} // namespace

EntryOutcome ZipAddFolder(const QString& source, const QString& destino, EngineContext& context,
                          QStringList& arquivosZip)
{
    return gather(source, destino, context, SourceFilter::folderEntry(context.excecoes),
                  arquivosZip);
}

EntryOutcome ZipAddExt(const QString& folder, const QString& destino, EngineContext& context,
                       const QString& ext, QStringList& arquivosZip)
{
    return gather(folder, destino, context, SourceFilter::extensionEntry(ext), arquivosZip);
}

QString leftOutText(int errorNumber, const QString& entryName)
{
    return textOrEmpty(kCannotAdd) + QString::number(errorNumber) + entryName;
}

QString changedWhileSavedText(const QString& path)
{
    return textOrEmpty(kChangedWhileSaved) + path;
}

QString cannotCreateText(const QString& reason)
{
    return textOrEmpty(kCannotCreate) + QLatin1Char(' ') + reason;
}

QString archiveFolderProblem(const QString& archivePath)
{
    const QString folder = QFileInfo(archivePath).absolutePath();
    const QByteArray native = QFile::encodeName(folder);
    struct stat info
    {
    };
    if (::stat(native.constData(), &info) != 0)
        return folder + QLatin1String(": ") + systemError(errno);
    if (!S_ISDIR(info.st_mode))
        return folder + QLatin1String(": ") + systemError(ENOTDIR);
    if (::access(native.constData(), W_OK | X_OK) != 0)
        return folder + QLatin1String(": ") + systemError(errno);
    return QString();
}

bool MakeZip(const QStringList& arquivosZip, BackUpJob& job, EngineContext& context,
             const Clock& clock)
{
    job.Destino = ZipFileName(job.Destino, clock);

    // The writer touches the disk only when it closes: a folder that cannot
    // take the archive is said now, before anything else.
    if (const QString problem = archiveFolderProblem(job.Destino); !problem.isEmpty()) {
        log(context, cannotCreateText(problem), kLogError);
        return false;
    }
    // The previous archive stays until the new one is complete: the writer
    // builds it under a temporary name beside it and renames it over it.
    ZipArchiveWriter writer;
    if (writer.create(job.Destino) != 0) {
        log(context, cannotCreateText(writer.lastErrorText()), kLogError);
        return false;
    }
    log(context, textOrEmpty(kCreated), kLogInformation);
    context.feedback.ShowStatus(textOrEmpty(kZipping));

    if (!orderFiles(arquivosZip, namedFiles(job), writer, context))
        return false;
    // An archive of no file would take the place of the last good one.
    if (writer.orderedFiles() == 0)
        return false;

    const QString password = job.Senha.size() < kShortestZipPassword ? QString() : job.Senha;
    context.feedback.TrocaIcon(kCompressingPicture);
    // Said after the files left out at close, so that every 259 comes before it.
    const bool compressFailed = writer.compress(password, job.ZIPLevel, job.Comentario) != 0;
    const QString compressError = writer.lastErrorText();

    bool stopAsked = false;
    const std::int64_t filesBefore = context.filesDone;
    const std::int64_t bytesBefore = context.bytesDone;
    writer.setProgressHandler([&](const ZipArchiveWriter::Progress& progress) {
        context.filesDone = filesBefore + progress.filesDone;
        context.bytesDone = bytesBefore + progress.bytesDone;
        context.feedback.progress(progress.filesDone, progress.bytesDone, progress.filesTotal,
                                  progress.bytesTotal);
        stopAsked = stopAsked || !context.feedback.yield();
    });
    writer.setCancelCheck([&] { return stopAsked; });

    const int closed = writer.close();
    for (const ZipArchiveWriter::LeftOut& file : writer.leftOut())
        warnLeftOut(context, file.errorNumber, file.entryName);
    for (const ZipArchiveWriter::Changed& file : writer.changed())
        log(context, changedWhileSavedText(file.sourcePath), kLogWarning);
    if (compressFailed)
        log(context, textOrEmpty(kCannotCompress) + QLatin1Char(' ') + compressError, kLogError);
    if (closed != 0) {
        log(context, textOrEmpty(kCannotClose) + QLatin1Char(' ') + writer.lastErrorText(),
            kLogError);
        return false;
    }
    return true;
}

bool WaitForFile(int seconds, const QString& path, const Clock& clock, RunFeedback& feedback)
{
    const QDateTime start = clock.now();
    for (;;) {
        if (start.secsTo(clock.now()) >= seconds)
            return false;
        if (QFileInfo::exists(path))
            return true;
        if (!feedback.yield())
            return QFileInfo::exists(path);
        QThread::msleep(10); // a file system needs no faster polling
    }
}

int zipOutcomeText(bool made, bool visible)
{
    if (!made)
        return kZipFailed;
    return visible ? kZipDone : kZipNotVisible;
}

int zipOutcomeLogType(bool made, bool visible)
{
    return made && visible ? kLogInformation : kLogError;
}

} // namespace mirtavel
