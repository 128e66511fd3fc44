/*
 * Turns a finished run's outcome into text for the terminal. runHeadline gives one line naming how
 * the run ended, and runSummary gives two more lines: what was saved, and where the log went.
 * commandLineName quotes a job name for the command that the summary suggests. Counts go through
 * counted to get the singular or plural word, and durations go through duration, which changes
 * units as the run gets longer.
 */
#include "cli/terminal/RunSummary.h"

#include "core/text/FormatSize.h"

#include <QRegularExpression>

namespace mirtavel::cli {

namespace {

// Only a count of exactly one takes the singular: "1 file", but "0 files" and "2 files".
QString counted(std::int64_t count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

// Under 10 s one decimal is kept, then only whole units: 9500 gives "9.5 s", 45000 gives "45 s",
// 125000 gives "2 min 5 s" and 7384000 gives "2 h 3 min". Seconds are dropped once hours show.
QString duration(std::int64_t milliseconds)
{
    if (milliseconds < 10000)
        return QStringLiteral("%1 s").arg(double(milliseconds) / 1000.0, 0, 'f', 1);
    const std::int64_t seconds = milliseconds / 1000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

} // namespace

QString runHeadline(const RunOutcome& o)
{
    QString head;
    // A stop is checked before a failure, so a stopped run never reads as failed here.
    if (o.stopped) {
        head = QStringLiteral("stopped before the end; it will run again");
    } else if (o.failed()) {
        // The failed run's first error line says why.
        QString cause = o.failure;
        // The cause is chosen in order: the run's own failure text, then a failed save of the job
        // file, then a destination that cannot take the backup, and otherwise a missing archive.
        if (cause.isEmpty() && o.saveFailed)
            cause = QStringLiteral("the run could not be recorded in its job file");
        else if (cause.isEmpty())
            cause = o.mediaFailed ? QStringLiteral("the destination cannot take the backup")
                                  : QStringLiteral("the archive was not made");
        head = QStringLiteral("failed: ") + cause;
    } else if (o.errors + o.warnings == 0) {
        head = QStringLiteral("done");
    } else {
        // Only non-zero counts are named: 2 errors and 1 warning give "done with 2 errors and 1
        // warning", while 0 errors and 3 warnings give "done with 3 warnings".
        QStringList counts;
        if (o.errors > 0)
            counts << counted(o.errors, "error", "errors");
        if (o.warnings > 0)
            counts << counted(o.warnings, "warning", "warnings");
        head = QStringLiteral("done with %1").arg(counts.join(QLatin1String(" and ")));
    }
    // The log note is appended to whichever headline was chosen above.
    if (!o.logFailure.isEmpty())
        head += QStringLiteral(" (its log could not be written)");
    return head;
}

QStringList runSummary(const JobRun& run, const QString& logPath)
{
    const RunOutcome& o = run.outcome;
    // Only what the destination now holds counts as saved.
    QString work;
    // Only a failed run with no files saved says "nothing was saved". Any other run names its
    // count, even 0, and says whether it was stopped or failed before the end.
    if (o.failed() && o.filesSaved == 0) {
        work = QStringLiteral("nothing was saved");
    } else {
        work = QStringLiteral("saved %1 (%2)")
                   .arg(counted(o.filesSaved, "file", "files"), FormatSize(o.bytesSaved));
        if (o.stopped)
            work += QStringLiteral(" before it was stopped");
        else if (o.failed())
            work += QStringLiteral(" before it failed");
    }
    if (o.filesUnchanged > 0)
        work += QStringLiteral("; %1 unchanged").arg(o.filesUnchanged);
    if (o.filesLeftOut > 0)
        work += QStringLiteral("; left out %1").arg(counted(o.filesLeftOut, "file", "files"));
    work += QStringLiteral("; took %1").arg(duration(o.milliseconds));

    // The log line is picked in order: a write failure, then a name that gives no path, then level
    // 0 with the command that raises it, then level 1, then any other level.
    QString log;
    if (!o.logFailure.isEmpty())
        log = QStringLiteral("log: could not be written: %1").arg(o.logFailure);
    else if (logPath.isEmpty())
        log = QStringLiteral("no log: the job's name cannot name a file");
    else if (run.logLevel == 0)
        log = QStringLiteral("no log: its level is 0; to keep one: mirtavel-cli set %1 LOGLevel 2")
                  .arg(commandLineName(run.nome));
    else if (run.logLevel == 1)
        log = QStringLiteral("log (errors and warnings only): %1").arg(logPath);
    else
        log = QStringLiteral("log: %1").arg(logPath);
    // There are always exactly two lines, the work line first and the log line second.
    return {work, log};
}

QString commandLineName(const QString& name)
{
    // Names made only of these characters go out unquoted. The pattern is static, so it is built
    // once.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._+@%=:,/-]+$"));
    QString quoted = name;
    // Other names are wrapped in single quotes, and each inner quote is closed, escaped and
    // reopened: "my job" becomes 'my job' and "it's" becomes 'it'\''s'.
    if (!plain.match(name).hasMatch())
        quoted = QLatin1Char('\'') +
                 QString(name).replace(QLatin1Char('\''), QLatin1String("'\\''")) +
                 QLatin1Char('\'');
    // The "--" keeps a leading dash from being read as an option: "-x" gives "-- -x".
    return name.startsWith(QLatin1Char('-')) ? QLatin1String("-- ") + quoted : quoted;
}

} // namespace mirtavel::cli
