/*
 * Reads, writes, changes, deletes and lists the job files of one program folder. Reading decodes
 * the bytes with decodeUtf8OrWindows1252, parses them into an IniDocument and fills a BackUpJob
 * one key of jobFileKeys at a time. The first value with no accepted form stops the read with an
 * error naming that key. SaveBK and changeKey both check the name first, then give updateJobFile
 * an edit callback that gets the file's current text and returns what to write or to leave alone.
 * SaveBK rewrites every key of the record, while changeKey rewrites only one. deleteJob takes the
 * folder lock itself before it unlinks.
 */
#include "core/jobs/JobFile.h"

#include "core/ini/IniDocument.h"
#include "core/ini/IniLineEdit.h"
#include "core/jobs/JobFileKeys.h"
#include "core/jobs/JobFileUpdate.h"
#include "core/jobs/JobName.h"
#include "core/platform/FolderLock.h"
#include "core/platform/SecretMemory.h"
#include "core/platform/StaleTemporaries.h"
#include "core/platform/SystemError.h"
#include "core/platform/UniqueFd.h"
#include "core/text/QuotedValue.h"
#include "core/text/TextCodec.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace mirtavel {

namespace {

// Calls keepSecretsOutOfDumps only when the job has a non-empty Senha; a job without a password
// leaves the process setting untouched.
void holdPassword(const BackUpJob& job)
{
    if (!job.Senha.isEmpty())
        keepSecretsOutOfDumps();
}

struct DirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// d_type alone decides for DT_DIR and for any known type other than a link. DT_UNKNOWN, which some
// file systems report, and DT_LNK fall back to fstatat relative to the open directory, which
// follows links, so a link to a folder counts as a folder. A failed fstatat counts as "not a
// folder", so such an entry is still listed.
bool isFolder(DIR* dir, const dirent& entry)
{
    if (entry.d_type == DT_DIR)
        return true;
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK)
        return false;
    struct stat info
    {
    };
    return ::fstatat(::dirfd(dir), entry.d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

// Without a key the message is "path: reason". With a key it becomes "path: key Tipo: the value
// has no accepted form" followed by the value as quotedValue renders it.
QString JobFileError::message() const
{
    if (key.isEmpty())
        return QStringLiteral("%1: %2").arg(file, reason);
    return QStringLiteral("%1: key %2: %3 %4").arg(file, key, reason, quotedValue(value));
}

JobReadResult jobFromText(const QByteArray& bytes, const QString& path)
{
    return jobFromDocument(IniDocument::fromText(decodeUtf8OrWindows1252(bytes)), path);
}

// Keys are looked up by their folded section and key names. Only an absent key takes key.fallback,
// so a missing Desligar line reads as "5". A present but empty value, like "Desligar=", is skipped
// and leaves the BackUpJob default in place.
JobReadResult jobFromDocument(const IniDocument& doc, const QString& path)
{
    JobReadResult result;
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
    // Runs after every key is read, because it compares the stored whole comment with the first
    // line that has just been read into Comentario.
    readCommentLines(doc, job);
    holdPassword(job);
    result.job = std::move(job);
    return result;
}

JobFiles::JobFiles(QString programFolder) : m_folder(std::move(programFolder)) {}

QString JobFiles::pathOf(const QString& fileName) const
{
    return QDir(m_folder).filePath(fileName);
}

QByteArray JobFiles::nativePathOf(const QString& fileName) const
{
    // The file name goes through encodeFileName rather than QFile::encodeName of the joined path,
    // so a listed name that is not valid UTF-8 reaches the system with its own bytes.
    return QFile::encodeName(QDir(m_folder).path()) + '/' + encodeFileName(fileName);
}

JobReadResult JobFiles::ReadBK(const QString& fileName) const
{
    const QString path = pathOf(fileName);
    JobReadResult result;
    // The name is checked with its extension included, before any file access.
    if (const QString problem = jobFileNameProblem(fileName); !problem.isEmpty()) {
        result.error = {path, {}, {}, problem};
        return result;
    }
    const JobFileText text = readJobFileText(nativePathOf(fileName));
    if (!text.error.isEmpty()) {
        result.error = {path, {}, {}, text.error};
        return result;
    }
    // A missing file comes back with empty bytes, so the job holds the defaults and fallbacks;
    // missing is copied after the assignment because jobFromText resets the whole result.
    result = jobFromText(text.bytes, path);
    result.missing = text.missing;
    return result;
}

std::optional<JobFileError> JobFiles::SaveBK(const QString& name, const BackUpJob& job) const
{
    const QString fileName = name + QLatin1String(kJobFileExtension);
    const QString path = pathOf(fileName);
    // The name is checked without the extension; the extension is added above.
    if (const QString problem = jobNameProblem(name); !problem.isEmpty())
        return JobFileError{path, {}, {}, QStringLiteral("cannot be a job name: ") + problem};
    holdPassword(job);
    // Values with line breaks are refused before the file is touched. Only the comment is exempt,
    // because it has its own lines key.
    if (auto problem = lineBreakProblem(job))
        return JobFileError{path, problem->key, problem->value,
                            QStringLiteral("a value cannot hold a line break")};

    const JobFileUpdate update =
        updateJobFile(m_folder, nativePathOf(fileName), [&job](const JobFileText& now, bool) {
            if (!now.error.isEmpty())
                return JobFileEdit::leaveAlone(now.error);
            IniDocument doc;
            if (now.read())
                doc = IniDocument::fromText(decodeUtf8OrWindows1252(now.bytes));
            writeRecord(doc, job);
            return JobFileEdit::write(doc.toText().toUtf8());
        });
    if (!update.error.isEmpty())
        return JobFileError{path, {}, {}, update.error};
    return std::nullopt;
}

// Returns {false, ""} when the file was deleted, {true, ""} when there was no such file, and an
// error otherwise.
JobFiles::Deletion JobFiles::deleteJob(const QString& name) const
{
    const QString path = pathOf(name + QLatin1String(kJobFileExtension));
    if (const QString problem = jobNameProblem(name); !problem.isEmpty())
        return {false, QStringLiteral("cannot be a job name: ") + problem};
    // The lock lives until the function returns, so the unlink cannot interleave with a writer
    // that takes the same lock.
    const FolderLock lock(m_folder, jobFilesLockName(), FolderLock::Wait::Yes);
    if (!lock.held())
        return {false, QStringLiteral("cannot lock the job files: ") + lock.error()};
    const QByteArray native = QFile::encodeName(path);
    if (::unlink(native.constData()) == 0)
        return {};
    // errno is read straight after unlink, before anything else can overwrite it.
    if (errno == ENOENT)
        return {true, {}};
    return {false, QStringLiteral("cannot delete %1: %2").arg(path, systemError(errno))};
}

JobReadResult JobFiles::changeKey(const QString& name, const JobKey& key,
                                  const std::function<void(BackUpJob&)>& change) const
{
    const QString fileName = name + QLatin1String(kJobFileExtension);
    const QString path = pathOf(fileName);
    JobReadResult result;
    if (const QString problem = jobNameProblem(name); !problem.isEmpty()) {
        result.error = {path, {}, {}, QStringLiteral("cannot be a job name: ") + problem};
        return result;
    }
    const auto edit = [&](const JobFileText& now, bool) {
        // Clears whatever an earlier call of this callback left in result, so only the outcome of
        // the last call is returned.
        result = {};
        // A missing file is reported, not created, because a file holding a single key would lose
        // every other default.
        if (now.missing) {
            result.missing = true; // gone: not made again with one key
            return JobFileEdit::nothing();
        }
        if (!now.error.isEmpty())
            return JobFileEdit::leaveAlone(now.error);
        JobReadResult read = jobFromText(now.bytes, path);
        // A file whose values do not parse is not written; its read error is returned as it is.
        if (!read) {
            result.error = read.error;
            return JobFileEdit::nothing();
        }
        // change sees the job as the file holds it at this moment, not as any caller read it
        // earlier.
        change(*read.job);
        if (auto problem = lineBreakProblem(*read.job)) {
            result.error = {path, problem->key, problem->value,
                            QStringLiteral("a value cannot hold a line break")};
            return JobFileEdit::nothing();
        }
        result.job = std::move(read.job);
        // Only the line of this key, and for the comment its lines key, is rewritten. When the
        // bytes come out the same, nothing is written, so the file's identity stays unchanged.
        QByteArray bytes =
            editKeepingLines(now.bytes, [&](IniDocument& doc) { writeKey(doc, *result.job, key); });
        return bytes == now.bytes ? JobFileEdit::nothing() : JobFileEdit::write(std::move(bytes));
    };
    const JobFileUpdate update = updateJobFile(m_folder, nativePathOf(fileName), edit);
    // A failure of the update itself replaces whatever the callback set, including any job it
    // produced.
    if (!update.error.isEmpty())
        result = {std::nullopt, {path, {}, {}, update.error}, false};
    return result;
}

void JobFiles::removeStaleTemporaries() const
{
    // O_PATH is enough for a directory descriptor used only as a base for relative operations.
    // When the folder cannot be opened, nothing is removed and no error is reported.
    const UniqueFd folder(
        ::open(QFile::encodeName(m_folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid())
        mirtavel::removeStaleTemporaries(folder.get(), OwnTemporaries::Live);
}

QStringList JobFiles::list() const
{
    QStringList names;
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(QFile::encodeName(m_folder).constData()));
    // An unreadable folder gives an empty list rather than an error.
    if (!dir)
        return names;
    const QByteArray extension(kJobFileExtension);
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        // The extension test is case-sensitive, so "a.MVJ" is left out. The name ".mvj" itself
        // starts with a dot and is also left out.
        if (name.startsWith('.') || !name.endsWith(extension) || isFolder(dir.get(), *entry))
            continue;
        names << decodeFileName(name);
    }
    // Ties under case folding are broken by a case-sensitive compare, which makes the order total.
    // For example, "A.mvj" and "a.mvj" fold equal, and "A.mvj" comes first because 'A' sorts below
    // 'a'.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

} // namespace mirtavel
