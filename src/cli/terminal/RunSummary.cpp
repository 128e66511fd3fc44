#include "cli/terminal/RunSummary.h"

#include "core/feedback/RunOutcomeText.h"
#include "core/text/Texts.h"

#include <QRegularExpression>

namespace mirtavel::cli {

QString runHeadline(const RunOutcome& o)
{
    // The command line speaks English, whatever language the windows use.
    QString head = mirtavel::runHeadline(o, kEnglish);
    if (!o.logFailure.isEmpty())
        head += QStringLiteral(" (its log could not be written)");
    return head;
}

QStringList runSummary(const JobRun& run, const QString& logPath)
{
    const RunOutcome& o = run.outcome;
    const QString work = runWork(o, kEnglish);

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
    return {work, log};
}

QString commandLineName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._+@%=:,/-]+$"));
    QString quoted = name;
    if (!plain.match(name).hasMatch())
        quoted = QLatin1Char('\'') +
                 QString(name).replace(QLatin1Char('\''), QLatin1String("'\\''")) +
                 QLatin1Char('\'');
    return name.startsWith(QLatin1Char('-')) ? QLatin1String("-- ") + quoted : quoted;
}

} // namespace mirtavel::cli
