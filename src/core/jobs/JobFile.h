#pragma once

#include "core/jobs/BackUpJob.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace mirtavel {

// Why a job file could not be read or written.
struct JobFileError
{
    QString file;  // full path
    QString key;   // empty when the file as a whole failed
    QString value; // the value that has no accepted form
    QString reason;

    QString message() const;
};

struct JobReadResult
{
    std::optional<BackUpJob> job;
    JobFileError error;
    bool missing = false; // no file of that name; `job` then holds the defaults

    explicit operator bool() const { return job.has_value(); }
};

struct JobKey;

// The job files "<Nome>.mvj" of one program folder.
class JobFiles
{
public:
    explicit JobFiles(QString programFolder);

    const QString& folder() const { return m_folder; }
    QString pathOf(const QString& fileName) const;
    // The same as the system names it; a listed name that is not valid UTF-8
    // gives back its own bytes.
    QByteArray nativePathOf(const QString& fileName) const;

    // Reads the file of this name (extension included). A missing file reads as
    // a file without keys. Only a regular file of at most kJobFileSizeLimit
    // bytes is read; anything else (a pipe, a device, a huge file) fails at once.
    JobReadResult ReadBK(const QString& fileName) const;
    // Writes the job into "<name>.mvj", keeping every line it does not own,
    // under the lock that every writer of job files takes. Returns the error,
    // if any; a failed write leaves the old file whole.
    std::optional<JobFileError> SaveBK(const QString& name, const BackUpJob& job) const;
    // Changes one key of "<name>.mvj": `change` is given the job as the file
    // holds it at that moment and changes the key's field; only that key's
    // line is written, every other line kept byte for byte, under the same
    // lock. Returns the job as changed, or why the file was left alone
    // (`missing` when there is no such file: it is not made).
    JobReadResult changeKey(const QString& name, const JobKey& key,
                            const std::function<void(BackUpJob&)>& change) const;

    // Deletes "<name>.mvj" under the same lock, so that no writer's swap
    // brings it back. Returns the error, if any; `missing` when there was none.
    struct Deletion
    {
        bool missing = false;
        QString error;
    };
    Deletion deleteJob(const QString& name) const;

    // Removes the job-file temporaries that writers killed meanwhile left in
    // the folder (they may hold an archive password); those of live programs
    // stay.
    void removeStaleTemporaries() const;

    // The job files to scan, ordered by name without regard to case; hidden
    // files (a leading dot, ".mvj" among them) and folders are left out. Every
    // other entry is listed, so that one that cannot be read is reported.
    QStringList list() const;

private:
    QString m_folder;
};

inline constexpr auto kJobFileExtension = ".mvj";

class IniDocument;

// The record a job file's text holds; `path` names the file in errors.
JobReadResult jobFromText(const QByteArray& bytes, const QString& path);
JobReadResult jobFromDocument(const IniDocument& doc, const QString& path);

} // namespace mirtavel
