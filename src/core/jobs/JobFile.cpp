#include "jobs/JobFile.h"

#include "ini/IniDocument.h"
#include "jobs/JobFileKeys.h"
#include "jobs/JobName.h"
#include "platform/AtomicFile.h"
#include "platform/TextCodec.h"
#include "text/QuotedValue.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace mirtavel {

QString JobFileError::message() const
{
    if (key.isEmpty())
        return QStringLiteral("%1: %2").arg(file, reason);
    return QStringLiteral("%1: key %2: %3 %4").arg(file, key, reason, quotedValue(value));
}

JobFiles::JobFiles(QString programFolder) : m_folder(std::move(programFolder)) {}

QString JobFiles::pathOf(const QString& fileName) const
{
    return QDir(m_folder).filePath(fileName);
}

JobReadResult JobFiles::ReadBK(const QString& fileName) const
{
    JobReadResult result;
    const QString path = pathOf(fileName);
    if (const QString problem = jobFileNameProblem(fileName); !problem.isEmpty()) {
        result.error = {path, {}, {}, problem};
        return result;
    }
    QFile file(path);
    IniDocument doc;
    if (file.open(QIODevice::ReadOnly)) {
        doc = IniDocument::fromText(decodeUtf8OrWindows1252(file.readAll()));
    } else if (file.exists()) {
        result.error = {path, {}, {}, file.errorString()};
        return result;
    } else {
        result.missing = true;
    }

    BackUpJob job;
    for (const JobKey& key : jobFileKeys()) {
        const QString value = doc.valueOfFolded(key.foldedSection, key.foldedKey)
                                  .value_or(key.fallback.value_or(QString()));
        if (value.isEmpty())
            continue;
        if (!readInto(job, key, value)) {
            result.error = {path, key.key, value, QStringLiteral("the value has no accepted form")};
            return result;
        }
    }
    result.job = std::move(job);
    return result;
}

std::optional<JobFileError> JobFiles::SaveBK(const QString& name, const BackUpJob& job) const
{
    const QString path = pathOf(name + QLatin1String(kJobFileExtension));
    if (const QString problem = jobNameProblem(name); !problem.isEmpty())
        return JobFileError{path, {}, {}, QStringLiteral("cannot be a job name: ") + problem};

    IniDocument doc;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        doc = IniDocument::fromText(decodeUtf8OrWindows1252(file.readAll()));
        file.close();
    } else if (file.exists()) {
        return JobFileError{path, {}, {}, file.errorString()};
    }

    for (const JobKey& key : jobFileKeys()) {
        const auto value = writtenForm(job, key);
        if (!value) {
            doc.removeKey(key.section, key.key);
            continue;
        }
        if (value->contains(QLatin1Char('\n')) || value->contains(QLatin1Char('\r')))
            return JobFileError{path, key.key, *value,
                                QStringLiteral("a value cannot hold a line break")};
        doc.setValue(key.section, key.key, *value);
    }
    if (const QString error = writeFileAtomically(path, doc.toText().toUtf8()); !error.isEmpty())
        return JobFileError{path, {}, {}, error};
    return std::nullopt;
}

QStringList JobFiles::list() const
{
    QStringList names;
    const QDir dir(m_folder);
    const auto entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : entries) {
        const QString name = info.fileName();
        if (name.endsWith(QLatin1String(kJobFileExtension)) && !name.startsWith(QLatin1Char('.')))
            names << name;
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

} // namespace mirtavel
