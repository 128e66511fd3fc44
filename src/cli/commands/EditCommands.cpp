// new, set and delete: jobs made and changed from the terminal, written by the
// core's job file writer.
#include "cli/commands/Commands.h"
#include "cli/commands/JobKeyValue.h"
#include "cli/commands/JobLookup.h"
#include "cli/commands/NewJobOptions.h"
#include "cli/terminal/RunSummary.h"
#include "cli/terminal/TerminalInput.h"
#include "core/engines/zip/ZipEngine.h"
#include "core/jobs/JobFile.h"
#include "core/jobs/JobFileUpdate.h"
#include "core/log/LogMe.h"
#include "core/schedule/Schedule.h"

#include <QFileInfo>
#include <unistd.h>

namespace mirtavel::cli {

namespace {

// The archive password, asked without echo (twice on a terminal) or read as
// one line from standard input. Nothing when it was refused; the reason is said.
std::optional<QString> askPassword(CliContext& context, bool mayBeEmpty)
{
    // Prompts go to the error stream, so standard output keeps only results. If no line can be
    // read at all, the password is refused.
    const auto first = readSecretLine(context.err, QStringLiteral("Password of the archive: "));
    if (!first) {
        context.error(QStringLiteral("no password given; nothing was saved"));
        return std::nullopt;
    }
    // A second, confirming read happens only on a terminal. Piped input gives its one line, which
    // is taken as it is.
    if (isTerminal(STDIN_FILENO)) {
        const auto again = readSecretLine(context.err, QStringLiteral("The same again: "));
        if (!again || *again != *first) {
            context.error(QStringLiteral("the two passwords differ; nothing was saved"));
            return std::nullopt;
        }
    }
    // The only short value let through is the empty one, and only when mayBeEmpty is set. runSet
    // passes true so that a password can be cleared, and runNew passes false. For example, with
    // mayBeEmpty false an empty line is refused like any value shorter than kShortestZipPassword.
    if (first->size() < kShortestZipPassword && !(mayBeEmpty && first->isEmpty())) {
        context.error(QStringLiteral("a password of fewer than %1 characters would not encrypt "
                                     "the archive; nothing was saved")
                          .arg(kShortestZipPassword));
        return std::nullopt;
    }
    return first;
}

// When the scheduler will run a job just made.
QString whenItRuns(const BackUpJob& job, const QDateTime& now)
{
    // The cases are tried in order: manual, then no enabled day, then due now, then interval or
    // daily. A manual job is therefore described as manual even when it has days set.
    if (job.Manual)
        return QStringLiteral("it runs when started: mirtavel-cli run %1")
            .arg(commandLineName(job.Nome));
    const QString days = dayList(job);
    if (days.isEmpty())
        return QStringLiteral("no day is enabled, so it runs only when started");
    if (isDue(job, now))
        return QStringLiteral("it is due now: the scheduler runs it at its next scan");
    const QString hour = job.Hora.time().toString(QStringLiteral("HH:mm"));
    // The interval is shown in hours: intervalMinutes of the stored index, divided by 60.
    if (job.ScheduleType)
        return QStringLiteral("it runs every %1 hours from %2, on %3")
            .arg(intervalMinutes(job.ScheduleInterval) / 60)
            .arg(hour, days);
    return QStringLiteral("it runs at %1 on %2").arg(hour, days);
}

} // namespace

// Checks run before anything is written. The options are parsed and exactly one name is required.
// The job is then built and validated by newJobFromOptions, and an existing file is refused unless
// --replace is given. Only then is a password asked for, so no password is typed for a job that
// would be refused.
int runNew(CliContext& context, const QStringList& args)
{
    const CommandLineResult parsed = parseCommandLine(args, newJobOptions());
    if (!parsed.ok())
        return context.usageError(parsed.error);
    const QStringList& names = parsed.line.positional;
    // For example, "new a b" is refused with the message: one job name only, not "a" "b".
    if (names.size() != 1)
        return context.usageError(names.isEmpty() ? QStringLiteral("a job name is needed")
                                                  : QStringLiteral("one job name only, not \"%1\"")
                                                        .arg(names.join(QLatin1String("\" \""))));
    // The same moment is used to build the job and to say when it runs, so the two agree.
    const QDateTime now = context.clock.now();
    const NewJobParse made = newJobFromOptions(names.first(), parsed.line, now);
    if (!made.request)
        return context.usageError(made.error);
    NewJobRequest request = *made.request;
    BackUpJob& job = request.job;

    // jobFiles has already reported why the folder cannot be had, so only the status is returned
    // here.
    const auto files = jobFiles(context);
    if (!files)
        return kExitFailure;
    const QString path = files->pathOf(job.Nome + QLatin1String(kJobFileExtension));
    // Only the file is looked at, so an existing job is detected by its file name, which is the
    // job name plus kJobFileExtension.
    if (QFileInfo::exists(path) && !request.replace) {
        context.error(QStringLiteral("a job named %1 exists already (--replace writes over it)")
                          .arg(job.Nome));
        return kExitFailure;
    }
    if (request.askPassword) {
        const auto password = askPassword(context, false);
        // A refused password ends with the usage status, and no job file has been written at that
        // point.
        if (!password)
            return kExitUsage;
        job.Senha = *password;
    }
    if (const auto error = files->SaveBK(job.Nome, job)) {
        context.error(QStringLiteral("cannot save %1").arg(error->message()));
        return kExitFailure;
    }
    context.out << job.Nome << ": saved in " << path << "; " << whenItRuns(job, now) << Qt::endl;
    // An archive is not made in a folder that does not exist.
    if (const QString folder = QFileInfo(job.Destino).path();
        job.Tipo != 0 && !QFileInfo(folder).isDir())
        context.out << "note: make the folder " << folder << " before the first run" << Qt::endl;
    return kExitOk;
}

// Checks run cheapest first: the argument count, the key, and the value on a scratch job, all
// before the name is checked or any file is opened. Then the job is read, a password is asked for
// if needed, and finally the single key is changed through changeKey.
int runSet(CliContext& context, const QStringList& args)
{
    const CommandLineResult parsed = parseCommandLine(args, {});
    if (!parsed.ok())
        return context.usageError(parsed.error);
    const QStringList& words = parsed.line.positional;
    // Senha takes two words (name and key) because its value is typed later. Every other key takes
    // three.
    if (words.size() < 2 || words.size() > 3)
        return context.usageError(QStringLiteral("give a job name, a key and its value"));
    const QString& name = words.at(0);
    // The lookup ignores letter case, so the messages and output below use key->key, the key's own
    // spelling.
    const JobKey* key = findJobKey(words.at(1));
    if (!key)
        return context.usageError(QStringLiteral("no key is named %1 (mirtavel-cli show NAME "
                                                 "lists them)")
                                      .arg(words.at(1)));
    if (key->key == QLatin1String("Nome"))
        return context.usageError(QStringLiteral("Nome names the job's file; make the job under "
                                                 "its new name with new, then delete this one"));
    const bool password = key->key == QLatin1String("Senha");
    if (password && words.size() == 3)
        return context.usageError(QStringLiteral("a password is never taken from the command "
                                                 "line; leave it out and type it when asked, or "
                                                 "give it on standard input"));
    if (!password && words.size() == 2)
        return context.usageError(
            QStringLiteral("a value is needed; %1 takes %2").arg(key->key, acceptedForms(*key)));
    if (!password) {
        // Applying the value to a default job lets a malformed or meaningless value be refused as
        // a usage error before the job file is touched.
        BackUpJob scratch;
        if (const QString problem = setKeyValue(scratch, *key, words.at(2)); !problem.isEmpty())
            return context.usageError(problem);
    }
    if (refusesName(context, name))
        return kExitNoSuchJob;

    const auto files = jobFiles(context);
    if (!files)
        return kExitFailure;
    // A job that cannot be read is reported as show reports it, before a
    // password is asked for.
    int status = kExitOk;
    // readJob sets status to no-such-job or unreadable and reports the reason itself.
    if (!readJob(context, *files, name, status))
        return status;
    std::optional<QString> typed;
    if (password) {
        typed = askPassword(context, true);
        if (!typed)
            return kExitUsage;
    }
    // Only this key's line changes, under the lock every job file writer takes.
    const JobReadResult changed = files->changeKey(name, *key, [&](BackUpJob& job) {
        if (password)
            job.Senha = *typed;
        else
            setKeyValue(job, *key, words.at(2));
    });
    // Missing is checked again here because the file can be gone by the time changeKey runs, even
    // though readJob read it.
    if (changed.missing) {
        context.error(QStringLiteral("no job named %1").arg(name));
        return kExitNoSuchJob;
    }
    if (!changed) {
        context.error(QStringLiteral("cannot save %1").arg(changed.error.message()));
        return kExitFailure;
    }
    // The value printed is read back from the saved job, so it shows the stored form rather than
    // what was typed: an exception extension typed as .tmp shows as TMP. The password itself is
    // never printed, only whether one is set.
    const QString shown = !password ? shownForm(*changed.job, *key).value_or(QString())
                          : changed.job->Senha.isEmpty() ? QStringLiteral("(not set)")
                                                         : QStringLiteral("(set)");
    context.out << name << ": " << key->key << '=' << shown << Qt::endl;
    return kExitOk;
}

// jobArgument parses the one name, checks it, and opens the job files, reporting any failure. Only
// the deletion is left to do here.
int runDelete(CliContext& context, const QStringList& args)
{
    const JobArgument argument = jobArgument(context, args);
    if (!argument.files)
        return argument.status;
    const QString& name = argument.name;
    const auto& files = argument.files;
    const JobFiles::Deletion deletion = files->deleteJob(name);
    if (deletion.missing) {
        context.error(QStringLiteral("no job named %1").arg(name));
        return kExitNoSuchJob;
    }
    if (!deletion.error.isEmpty()) {
        context.error(deletion.error);
        return kExitFailure;
    }
    context.out << name << ": deleted";
    // The job's log is not deleted. Its path is worked out from the same folder only so that the
    // user is told it remains.
    const QString log = LogMe(files->folder(), context.clock).logPath(name);
    if (QFileInfo::exists(log))
        context.out << "; its log stays: " << log;
    context.out << Qt::endl;
    return kExitOk;
}

} // namespace mirtavel::cli
