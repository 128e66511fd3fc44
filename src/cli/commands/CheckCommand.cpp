// check: what a run of a job would do now, found without writing anything.
#include "cli/commands/Commands.h"
#include "cli/commands/JobLookup.h"
#include "cli/terminal/CommandLine.h"
#include "core/engines/zip/ZipEngine.h"
#include "core/feedback/RunFeedback.h"
#include "core/log/LogMe.h"
#include "core/platform/MountTable.h"
#include "core/schedule/JobExamination.h"
#include "core/text/FormatSize.h"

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
    return QStringLiteral("%1 file(s), %2").arg(preview.files).arg(FormatSize(preview.bytes));
}

// Prints each source entry with what it would save, and gathers its warnings.
// Returns whether any entry would save its files.
bool reportEntries(CliContext& context, const QString& folder, const BackUpJob& job,
                   const JobExamination& exam, CheckReport& report)
{
    // A log at level 0 writes nothing: the walk only reads.
    LogMe quietLog(folder, context.clock);
    SilentFeedback silent;
    EngineContext engines{quietLog, silent, job.Nome, Excecoes::fromJob(job)};
    engines.ownBackups = exam.ownBackups;
    bool anySaved = false;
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
        const EntryPreview preview = previewEntry(job, entry, exam.media.destination, engines);
        context.out << filesText(preview);
        report.warnings << preview.warnings;
        if (preview.failure.isEmpty()) {
            anySaved = true;
        } else {
            context.out << " before it stops";
            report.warnings << entryFailureText(job, entry, preview.failure);
        }
        context.out << '\n';
        // The run leaves these out without a word: say so here.
        if (!preview.leftOut.isEmpty())
            context.out << "  left out, holding no files to save: "
                        << preview.leftOut.join(QLatin1String(", ")) << '\n';
    }
    return anySaved;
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
    if (!reportEntries(context, folder, job, exam, report))
        report.errors << nothingSavedText();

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
