/*
 * Gathers the files that folder walks find into a list, then builds the archive from that list
 * with ZipArchiveWriter in a fixed order: create, order each file, compress with the job's
 * password, level and comment, and close. Progress from close() is added to the context's running
 * totals, and the front end's yield answer becomes the writer's cancel check. Files the writer
 * could not take are counted and logged, whether they were refused when ordered or left out during
 * close. WaitForFile and the two outcome helpers let a caller check afterwards that the archive
 * appeared and choose the message and log type.
 */
#include "engines/ZipEngine.h"

#include "engines/MirrorPaths.h"
#include "engines/SourceWalk.h"
#include "engines/ZipArchiveWriter.h"
#include "text/Texts.h"

#include <QFileInfo>
#include <QThread>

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
};

constexpr int kCompressingPicture = 5;

// A missing text gives an empty string instead of an exception, so a lost message never stops a
// backup.
QString text(int number)
{
    try {
        return ResText(number);
    } catch (const MissingText&) {
        return QString();
    }
}

void log(EngineContext& context, const QString& message, int logType)
{
    context.log.SaveToLog(message, context.jobName, logType);
}

// Appends each file the walk takes; links are taken when they lead to a file
// (its content is stored), anything else is reported and left out.
class GatherVisitor final : public SourceVisitor
{
public:
    GatherVisitor(EngineContext& context, QStringList& list) : m_context(context), m_list(list) {}

    // Always returns true, so the walk goes on after an entry it skips.
    bool visit(const SourceFile& file) override
    {
        // QFileInfo follows the link, so only a link that ends at a regular file is appended.
        if (file.kind == SourceKind::Special)
            m_context.warnFile(
                kGatherWarning, file.path,
                QStringLiteral("Not a regular file (socket, fifo or device); skipped"));
        else if (file.kind == SourceKind::Symlink && !QFileInfo(file.path).isFile())
            m_context.warnFile(kGatherWarning, file.path,
                               QStringLiteral("Link to a folder or to nothing; not followed"));
        else
            m_list.append(file.path);
        return true;
    }

private:
    EngineContext& m_context;
    QStringList& m_list;
};

EntryOutcome gather(const QString& folder, const QString& destino, EngineContext& context,
                    const SourceFilter& filter, QStringList& list)
{
    // An empty folder or destino adds nothing and still counts as done.
    if (folder.isEmpty() || destino.isEmpty())
        return EntryOutcome::done();
    if (!QFileInfo(folder).isDir())
        return EntryOutcome::failed(QStringLiteral("%1: no such folder").arg(folder));
    GatherVisitor visitor(context, list);
    return walkSourceTree(folder, filter, context, visitor);
}

// The message is the text, the error number and the entry name joined with no separator.
void warnLeftOut(EngineContext& context, int errorNumber, const QString& entryName)
{
    ++context.filesLeftOut;
    log(context, text(kCannotAdd) + QString::number(errorNumber) + entryName, kLogWarning);
}

// Orders every listed file; false when the front end asked to stop.
bool orderFiles(const QStringList& list, ZipArchiveWriter& writer, EngineContext& context)
{
    // A file the writer refuses is logged and the loop goes on; yield is asked after each file, so
    // a stop takes effect between files.
    for (const QString& path : list) {
        const QString entryName = ZipEntryName(path);
        if (const int result = writer.orderFile(path, entryName); result != 0)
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

bool MakeZip(const QStringList& arquivosZip, BackUpJob& job, EngineContext& context,
             const Clock& clock)
{
    // The job keeps the dated archive name, so later steps see the real path.
    job.Destino = ZipFileName(job.Destino, clock);

    // The previous archive stays until the new one is complete: the writer
    // builds it under a temporary name beside it and renames it over it.
    ZipArchiveWriter writer;
    if (writer.create(job.Destino) != 0) {
        log(context, text(kCannotCreate), kLogError);
        return false;
    }
    log(context, text(kCreated), kLogInformation);
    context.feedback.ShowStatus(text(kZipping));

    // Nothing is on disk before close(), so stopping here leaves any previous archive as it was.
    if (!orderFiles(arquivosZip, writer, context))
        return false;

    // A password shorter than kShortestZipPassword is dropped and the archive is written
    // unencrypted.
    const QString password = job.Senha.size() < kShortestZipPassword ? QString() : job.Senha;
    context.feedback.TrocaIcon(kCompressingPicture);
    // A compress failure is only logged; close() still writes the archive.
    if (writer.compress(password, job.ZIPLevel, job.Comentario) != 0)
        log(context, text(kCannotCompress), kLogError);

    bool stopAsked = false;
    // The writer counts from zero for this archive, so its counts are added to the totals from
    // earlier entries: for example, 10 files before plus 3 written shows 13.
    const std::int64_t filesBefore = context.filesDone;
    const std::int64_t bytesBefore = context.bytesDone;
    writer.setProgressHandler([&](const ZipArchiveWriter::Progress& progress) {
        context.filesDone = filesBefore + progress.filesDone;
        context.bytesDone = bytesBefore + progress.bytesDone;
        context.feedback.progress(progress.filesDone, progress.bytesDone, progress.filesTotal,
                                  progress.bytesTotal);
        // Once yield says stop, stopAsked stays true; the cancel check below hands it to libzip,
        // and close() then fails without writing.
        stopAsked = stopAsked || !context.feedback.yield();
    });
    writer.setCancelCheck([&] { return stopAsked; });

    const int closed = writer.close();
    // Left-out files are reported even when close() fails, because the writer gathers them across
    // its retries.
    for (const ZipArchiveWriter::LeftOut& file : writer.leftOut())
        warnLeftOut(context, file.errorNumber, file.entryName);
    if (closed != 0) {
        log(context, text(kCannotClose), kLogError);
        return false;
    }
    return true;
}

// Polls every 10 ms until the file exists or `seconds` have passed; with zero seconds it returns
// false before looking. A stop request ends the wait with one last existence check.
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
    // Not made wins over visibility; a made archive that cannot be seen gets its own text.
    if (!made)
        return kZipFailed;
    return visible ? kZipDone : kZipNotVisible;
}

int zipOutcomeLogType(bool made, bool visible)
{
    // Only an archive that was made and can be seen is logged as information.
    return made && visible ? kLogInformation : kLogError;
}

} // namespace mirtavel
