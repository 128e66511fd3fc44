// list, show and plan: what the job files hold and what the schedule makes of it.
#include "cli/commands/Commands.h"
#include "cli/commands/JobLookup.h"
#include "cli/terminal/CommandLine.h"
#include "core/jobs/JobFile.h"
#include "core/jobs/JobFileKeys.h"
#include "core/jobs/JobName.h"
#include "core/schedule/Schedule.h"

#include <functional>

namespace mirtavel::cli {

namespace {

// Reads every listed job file in scan order; an unreadable one is reported on
// stderr and the others still handled. Returns whether every file was read.
bool forEachJob(CliContext& context, const JobFiles& files,
                const std::function<void(const BackUpJob&, const QString& fileName)>& handle)
{
    // Passes each name from files.list() unchanged to ReadBK, and hands the same name to the
    // callback as the job's file name.
    bool allRead = true;
    for (const QString& name : files.list()) {
        const JobReadResult read = files.ReadBK(name);
        if (!read) {
            context.error(QStringLiteral("cannot read %1").arg(read.error.message()));
            allRead = false;
            // A file that cannot be read does not stop the loop. It only makes the result false,
            // which the list and plan commands turn into a failure status.
            continue;
        }
        handle(*read.job, name);
    }
    return allRead;
}

// A job goes by its file's name: one whose Nome says otherwise (a file copied
// by hand) shows both, so that the two are never taken for one.
QString listedName(const BackUpJob& job, const QString& fileName)
{
    // An empty mismatch text means Nome agrees with the file name, and then the name is shown
    // alone.
    if (nomeMismatchText(job.Nome, fileName).isEmpty())
        return job.Nome;
    return QStringLiteral("%1 (file %2)").arg(job.Nome, fileName);
}

// Days run 1 to 7, Sunday first. For example, a job on Monday to Friday with on "x", off "-" and
// no separator gives "-xxxxx-".
QString dayMarks(const BackUpJob& job, const QString& on, const QString& off,
                 const QString& separator)
{
    QStringList marks;
    for (int day = 1; day <= 7; ++day)
        marks << (job.weekdayFlag(day) ? on : off);
    return marks.join(separator);
}

QString modeText(const BackUpJob& job)
{
    return job.Manual ? QStringLiteral("Man.") : QStringLiteral("Aut.");
}

QString hourText(const BackUpJob& job)
{
    return job.Hora.time().toString(QStringLiteral("HH:mm"));
}

void printTableRow(QTextStream& out, const QStringList& cells)
{
    // Each cell except the last is padded to its column width plus one space. leftJustified does
    // not cut longer text, so a long name pushes the later columns right. The last cell is not
    // padded, which leaves no trailing spaces.
    static const int widths[] = {24, 5, 5, 20, 20, 6, 7};
    QString line;
    for (qsizetype i = 0; i < cells.size(); ++i)
        line += i + 1 < cells.size() ? cells.at(i).leftJustified(widths[i]) + QLatin1Char(' ')
                                     : cells.at(i);
    out << line << '\n';
}

} // namespace

// Prints a fixed-width table with a header row, or tab-separated rows without a header when --tsv
// is given.
int runList(CliContext& context, const QStringList& args)
{
    static constexpr OptionRule options[] = {{"--tsv"}};
    const CommandLineResult parsed = parseCommandLine(args, options);
    if (!parsed.ok())
        return context.usageError(parsed.error);
    if (!parsed.line.positional.isEmpty())
        return context.usageError(
            QStringLiteral("list takes no name: %1").arg(parsed.line.positional.first()));
    const bool tsv = parsed.line.has("--tsv");
    const auto folder = context.programFolder();
    if (!folder)
        return kExitFailure;

    if (!tsv)
        printTableRow(context.out,
                      {QStringLiteral("NAME"), QStringLiteral("STATE"), QStringLiteral("MODE"),
                       QStringLiteral("LAST"), QStringLiteral("NEXT"), QStringLiteral("TIME"),
                       QStringLiteral("DAYS")});
    const bool allRead =
        forEachJob(context, JobFiles(*folder), [&](const BackUpJob& job, const QString& fileName) {
            // A TSV row has 14 fields: name, state, mode, last, next and time, then 7 day fields
            // ("V" or empty, Sunday first), then the file name.
            if (tsv) {
                // The job file last: the name that run, show and the others take.
                context.out << QStringList{job.Nome,
                                           QString::number(job.BIcon),
                                           modeText(job),
                                           job.Ultimo.toText(),
                                           job.Proximo.toText(),
                                           hourText(job),
                                           dayMarks(job, QStringLiteral("V"), QString(),
                                                    QStringLiteral("\t")),
                                           fileName}
                                   .join(QLatin1Char('\t'))
                            << '\n';
            } else {
                printTableRow(context.out,
                              {listedName(job, fileName), QString::number(job.BIcon), modeText(job),
                               job.Ultimo.toText(), job.Proximo.toText(), hourText(job),
                               dayMarks(job, QStringLiteral("x"), QStringLiteral("-"), QString())});
            }
            // Flushing after each job makes rows appear in step with read errors written to
            // stderr.
            context.out.flush();
        });
    context.out.flush();
    return allRead ? kExitOk : kExitFailure;
}

// Prints every key in jobFileKeys order as KEY=VALUE. A key with no shown form prints with an
// empty value.
int runShow(CliContext& context, const QStringList& args)
{
    const JobArgument argument = jobArgument(context, args);
    if (!argument.files)
        return argument.status;
    const QString& name = argument.name;
    const auto& files = argument.files;
    int status = kExitOk;
    const auto job = readJob(context, *files, name, status);
    if (!job)
        return status;
    for (const JobKey& key : jobFileKeys()) {
        QString value = shownForm(*job, key).value_or(QString());
        // The archive password is never shown, only whether there is one.
        if (key.field == JobKey::Field(&BackUpJob::Senha) && !value.isEmpty())
            value = QStringLiteral("(set)");
        context.out << key.key << '=' << value << '\n';
    }
    context.out.flush();
    return kExitOk;
}

// Asks, for every job, whether it is due at a moment (now by default, or --at) and what comes
// next. Each row holds the name, due or not due, the next run and the state from CalcIcone.
int runPlan(CliContext& context, const QStringList& args)
{
    static constexpr OptionRule options[] = {{"--at", true}};
    const CommandLineResult parsed = parseCommandLine(args, options);
    if (!parsed.ok())
        return context.usageError(parsed.error);
    if (!parsed.line.positional.isEmpty())
        return context.usageError(
            QStringLiteral("plan takes no name: %1").arg(parsed.line.positional.first()));
    QDateTime at = context.clock.now();
    if (parsed.line.has("--at")) {
        const QString typed = parsed.line.value("--at");
        const auto moment = SerialDateTime::parse(typed);
        // --at needs a full date and time. A bare time parses with a zero date part and is refused
        // here.
        if (!moment || moment->hasZeroDatePart())
            return context.usageError(
                QStringLiteral("--at %1: not a date and time \"dd/mm/yyyy hh:mm:ss\"").arg(typed));
        at = moment->toDateTime();
    }
    const auto folder = context.programFolder();
    if (!folder)
        return kExitFailure;

    const bool allRead =
        forEachJob(context, JobFiles(*folder), [&](const BackUpJob& read, const QString&) {
            // Works on a copy: RunNow is cleared and BIcon is reset to stateAtStart. The plan
            // therefore shows what the schedule alone decides, and no file is written.
            BackUpJob job = read;
            job.RunNow = kFalse;
            job.BIcon = stateAtStart(job);
            context.out << QStringList{job.Nome,
                                       isDue(job, at) ? QStringLiteral("due")
                                                      : QStringLiteral("not due"),
                                       CalcProximo(job, at).toText(),
                                       QString::number(CalcIcone(job))}
                               .join(QLatin1Char('\t'))
                        << '\n';
            context.out.flush();
        });
    context.out.flush();
    return allRead ? kExitOk : kExitFailure;
}

} // namespace mirtavel::cli
