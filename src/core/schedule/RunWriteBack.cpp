#include "core/schedule/RunWriteBack.h"

#include "core/ini/IniDocument.h"
#include "core/ini/IniLineEdit.h"
#include "core/jobs/JobFile.h"
#include "core/jobs/JobFileKeys.h"
#include "core/jobs/JobFileUpdate.h"

#include <QStringList>

namespace mirtavel {

namespace {

bool endsWithLineBreak(const QByteArray& bytes)
{
    return bytes.endsWith('\n') || bytes.endsWith('\r');
}

// Why the text cannot be a whole job file, or an empty text. `mayEndMidLine`
// lets a file without a last line break pass (one written by hand).
QString wholenessProblem(const QByteArray& bytes, const JobReadResult& read, const BackUpJob& job,
                         bool mayEndMidLine)
{
    if (bytes.trimmed().isEmpty())
        return QStringLiteral("the file is empty");
    if (!read)
        return QStringLiteral("key %1: %2 \"%3\"")
            .arg(read.error.key, read.error.reason, read.error.value);
    if (!job.Nome.isEmpty() && read.job->Nome.isEmpty())
        return QStringLiteral("the file holds no job name");
    if (!mayEndMidLine && !endsWithLineBreak(bytes))
        return QStringLiteral("the file ends in the middle of a line");
    return QString();
}

// The keys the run owns, by name, for this outcome.
QStringList ownedKeys(const BackUpJob& job, const BackUpJob& onDisk, bool completed)
{
    QStringList keys{QStringLiteral("BIcon")};
    if (completed) {
        keys << QStringLiteral("Ultimo") << QStringLiteral("Proximo");
        // The time follows the next run only while the job is still one by interval.
        if (job.ScheduleType && onDisk.ScheduleType)
            keys << QStringLiteral("Hora");
    }
    return keys;
}

} // namespace

WriteBackResult writeBackRun(const JobFiles& files, const QString& fileName, const BackUpJob& job,
                             bool completed)
{
    const QString path = files.pathOf(fileName);
    const auto edit = [&](const JobFileText& now, bool lastChance) -> JobFileEdit {
        if (now.missing)
            return JobFileEdit::nothing(); // deleted during the run: it stays so
        if (!now.error.isEmpty())
            return JobFileEdit::wait(now.error);
        const JobReadResult read = jobFromText(now.bytes, path);
        if (QString problem = wholenessProblem(now.bytes, read, job, lastChance);
            !problem.isEmpty())
            return JobFileEdit::wait(problem);

        const QStringList owned = ownedKeys(job, *read.job, completed);
        QByteArray bytes = editKeepingLines(now.bytes, [&](IniDocument& doc) {
            for (const JobKey& key : jobFileKeys()) {
                if (owned.contains(key.key))
                    writeKey(doc, job, key);
            }
        });
        return bytes == now.bytes ? JobFileEdit::nothing() : JobFileEdit::write(std::move(bytes));
    };
    const JobFileUpdate update = updateJobFile(files.folder(), files.nativePathOf(fileName), edit);
    return {update.written,
            update.error.isEmpty() ? QString() : path + QLatin1String(": ") + update.error};
}

} // namespace mirtavel
