/*
 * Turns a RunOutcome into report text in the given language. runHeadline picks one headline for
 * how the run ended, and runWork lists what was saved, left unchanged or left out and how long it
 * took. runSummaryLine joins the two with "; ". Every phrase comes from ResText by a number from
 * Words, with counts and sizes filled in by arg.
 */
#include "core/feedback/RunOutcomeText.h"

#include "core/text/FormatSize.h"
#include "core/text/Texts.h"

#include <QStringList>

namespace mirtavel {

namespace {

enum Words : int
{
    kDone = 440,
    kDoneWith = 441,
    kOneError = 442,
    kErrors = 443,
    kOneWarning = 444,
    kWarnings = 445,
    kBoth = 446,
    kStopped = 447,
    kFailed = 448,
    kNotRecorded = 449,
    kMediaFailed = 450,
    kArchiveNotMade = 451,
    kNothingSaved = 452,
    kSaved = 453,
    kOneFile = 454,
    kFiles = 455,
    kSavedBeforeStop = 456,
    kSavedBeforeFailure = 457,
    kLeftOut = 458,
    kTook = 459,
    kUnchanged = 460,
};

// The singular text, with no argument, is used only for a count of exactly 1; 0 and every larger
// count take the plural text with the count filled in.
QString counted(std::int64_t count, int one, int many, std::int16_t language)
{
    return count == 1 ? ResText(one, language) : ResText(many, language).arg(count);
}

// Tenths of a second below 10 s, then whole units: 1234 ms gives "1.2 s", 65000 gives "1 min 5 s",
// and 3725000 gives "1 h 2 min" (3725 s, which is 125 s past the hour).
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

QString runHeadline(const RunOutcome& o, std::int16_t language)
{
    // Stopped is checked before failed(), because failed() is also true for a stopped run.
    if (o.stopped)
        return ResText(kStopped, language);
    if (o.failed()) {
        QString cause = o.failure;
        // Without a first error line, the cause is chosen from the flags: saveFailed first, then
        // mediaFailed; any other failure is reported as the archive not made.
        if (cause.isEmpty() && o.saveFailed)
            cause = ResText(kNotRecorded, language);
        else if (cause.isEmpty())
            cause = ResText(o.mediaFailed ? kMediaFailed : kArchiveNotMade, language);
        return ResText(kFailed, language).arg(cause);
    }
    if (o.errors + o.warnings == 0)
        return ResText(kDone, language);
    const QString errors = counted(o.errors, kOneError, kErrors, language);
    const QString warnings = counted(o.warnings, kOneWarning, kWarnings, language);
    const QString counts = o.errors == 0     ? warnings
                           : o.warnings == 0 ? errors
                                             : ResText(kBoth, language).arg(errors, warnings);
    return ResText(kDoneWith, language).arg(counts);
}

QString runWork(const RunOutcome& o, std::int16_t language)
{
    // Only what the destination now holds counts as saved.
    QStringList parts;
    // A stopped run counts as failed too, so a stop with no file saved also reports that nothing
    // was saved.
    if (o.failed() && o.filesSaved == 0) {
        parts << ResText(kNothingSaved, language);
    } else {
        const int saved = o.stopped ? kSavedBeforeStop : o.failed() ? kSavedBeforeFailure : kSaved;
        parts << ResText(saved, language)
                     .arg(counted(o.filesSaved, kOneFile, kFiles, language),
                          FormatSize(o.bytesSaved));
    }
    if (o.filesUnchanged > 0)
        parts << ResText(kUnchanged, language).arg(o.filesUnchanged);
    if (o.filesLeftOut > 0)
        parts
            << ResText(kLeftOut, language).arg(counted(o.filesLeftOut, kOneFile, kFiles, language));
    parts << ResText(kTook, language).arg(duration(o.milliseconds));
    return parts.join(QLatin1String("; "));
}

QString runSummaryLine(const RunOutcome& outcome, std::int16_t language)
{
    QString headline = runHeadline(outcome, language);
    // A cause that is a sentence of its own goes on without its full stop.
    if (headline.endsWith(QLatin1Char('.')))
        headline.chop(1);
    return headline + QLatin1String("; ") + runWork(outcome, language);
}

} // namespace mirtavel
