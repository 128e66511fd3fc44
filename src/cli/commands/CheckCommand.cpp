// check: what a run of a job would do now, found without writing anything.
#include "cli/commands/Commands.h"
#include "cli/commands/JobLookup.h"
#include "cli/terminal/CommandLine.h"
#include "core/engines/zip/ZipEngine.h"
#include "core/feedback/RunFeedback.h"
#include "core/jobs/JobName.h"
#include "core/log/LogMe.h"
#include "core/platform/MountTable.h"
#include "core/schedule/JobExamination.h"
#include "core/text/FormatSize.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace mirtavel::cli {

namespace {

// What the run would say, gathered in the order it would say it.
struct CheckReport
{
    QStringList warnings;
    QStringList errors;
};

QString filesText(const EntryPreview& preview)
{
    QString text =
        QStringLiteral("%1 file(s), %2").arg(preview.files).arg(FormatSize(preview.bytes));
    if (preview.unchanged > 0)
        text += QStringLiteral("; %1 unchanged").arg(preview.unchanged);
    return text;
}

// What the entries would save in all.
struct Totals
{
    std::int64_t files = 0;
    std::int64_t bytesNeeded = 0;  // the room the backup takes at the destination
    bool destinationFails = false; // the run would end at its first entry that runs
};

// Prints each source entry with what it would save, and gathers its warnings.
Totals reportEntries(CliContext& context, const QString& folder, const BackUpJob& job,
                     const JobExamination& exam, CheckReport& report)
{
    // A log at level 0 writes nothing: the walk only reads.
    LogMe quietLog(folder, context.clock);
    SilentFeedback silent;
    EngineContext engines{quietLog, silent, job.Nome, Excecoes::fromJob(job)};
    engines.ownBackups = exam.ownBackups;
    Totals totals;
    for (const EntryExamination& entry : exam.entries) {
        context.out << "source " << entry.index << " (" << entry.kind << ") " << entry.local
                    << ": ";
        if (!entry.runs()) {
            context.out << "nothing to save\n";
            report.warnings << entryProblemText(job, entry);
            continue;
        }
        if (!entry.ownBackups.isEmpty())
            report.warnings << ownBackupsText(entry, exam.media.destination);
        if (!exam.copyDestinationProblem.isEmpty()) {
            context.out << "nothing saved: the destination fails\n";
            report.errors << destinationFailedText(exam.media.destination,
                                                   exam.copyDestinationProblem);
            totals.destinationFails = true;
            break;
        }
        const EntryPreview preview = previewEntry(job, entry, exam.media, engines);
        context.out << filesText(preview);
        report.warnings << preview.warnings;
        // Copies left alone are saved as well as copied ones.
        totals.files += preview.files + preview.unchanged;
        totals.bytesNeeded += preview.bytesNeeded;
        if (!preview.failure.isEmpty()) {
            context.out << " before it stops";
            report.warnings << entryFailureText(job, entry, preview.failure);
        } else if (preview.files + preview.unchanged == 0 && preview.warnings.isEmpty()) {
            report.warnings << emptyEntryText(job, entry);
        }
        context.out << '\n';
        // The run leaves these out without a word: say so here.
        if (!preview.leftOut.isEmpty())
            context.out << "  left out, holding no files to save: "
                        << preview.leftOut.join(QLatin1String(", ")) << '\n';
        // Not warnings: the copy takes the sources' shape, whatever stood there.
        if (!preview.replaced.isEmpty())
            context.out << "  replaced in the copy: " << preview.replaced.join(QLatin1String(", "))
                        << '\n';
    }
    return totals;
}

// The free space of the file system that would hold the backup: that of the
// destination's nearest existing folder. Negative when it cannot be told.
std::int64_t freeSpaceFor(const QString& destination)
{
    QString existing = QDir::cleanPath(destination);
    while (!QFileInfo(existing).isDir() && existing != QLatin1String("/"))
        existing = QFileInfo(existing).path();
    const QStorageInfo storage(existing);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

// A backup larger than the free space fails when the disk fills up; check says
// so before. An archive is written whole beside the previous one (compression
// may make it smaller); a copy needs room for what it adds to earlier copies.
QString spaceWarning(const QString& destination, std::int64_t bytesNeeded)
{
    const std::int64_t free = freeSpaceFor(destination);
    if (free < 0 || bytesNeeded <= free)
        return QString();
    return QStringLiteral("the backup needs up to %1 at the destination, which has %2 free: it "
                          "may not fit")
        .arg(FormatSize(bytesNeeded), FormatSize(free));
}

} // namespace

int runCheck(CliContext& context, const QStringList& args)
{
    const JobArgument argument = jobArgument(context, args);
    if (!argument.files)
        return argument.status;
    const QString& name = argument.name;
    const auto& files = argument.files;
    int status = kExitOk;
    const auto read = readJob(context, *files, name, status);
    if (!read)
        return status;
    const BackUpJob& job = *read;
    const QString& folder = files->folder();

    const SystemMountTable mounts;
    const JobExamination exam =
        examineJob(job, MediaPlace{mounts, folder, context.clock.now().date()});
    CheckReport report;
    // Not a fault of the run, but the user should know which job file is which.
    if (const QString mismatch =
            nomeMismatchText(job.Nome, name + QLatin1String(kJobFileExtension));
        !mismatch.isEmpty())
        context.out << "note: " << mismatch << '\n';
    context.out << "destination: " << job.Destino << '\n'
                << "media: " << exam.media.logMessage(job.Destino) << '\n';
    if (!exam.media.ok())
        report.errors << exam.media.logMessage(job.Destino);
    else if (exam.media.destination != job.Destino)
        context.out << "this run's destination: " << exam.media.destination << '\n';
    if (!exam.archiveProblem.isEmpty())
        report.errors << cannotCreateText(exam.archiveProblem);
    if (exam.shortPassword)
        report.warnings << shortPasswordText();
    const Totals totals = reportEntries(context, folder, job, exam, report);
    // A run whose destination fails ends there, saying nothing more.
    if (!totals.destinationFails && totals.files == 0)
        report.errors << nothingSavedText();
    else if (!totals.destinationFails && exam.media.ok())
        if (const QString space = spaceWarning(exam.media.destination, totals.bytesNeeded);
            !space.isEmpty())
            report.warnings << space;

    for (const QString& warning : std::as_const(report.warnings))
        context.out << "warning: " << warning << '\n';
    for (const QString& error : std::as_const(report.errors))
        context.out << "error: " << error << '\n';
    if (!report.errors.isEmpty()) {
        context.out << "the run would fail\n";
        status = kExitRunFailed;
    } else if (!report.warnings.isEmpty()) {
        context.out << "the run would end with " << report.warnings.size() << " warning(s)\n";
        status = kExitFailure;
    } else {
        context.out << "the run would be clean\n";
    }
    context.out.flush();
    return status;
}

} // namespace mirtavel::cli
