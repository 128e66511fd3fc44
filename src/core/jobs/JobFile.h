#pragma once

#include "jobs/BackUpJob.h"

#include <QString>
#include <QStringList>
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

// The job files "<Nome>.mvj" of one program folder.
class JobFiles
{
public:
    explicit JobFiles(QString programFolder);

    const QString& folder() const { return m_folder; }
    QString pathOf(const QString& fileName) const;

    // Reads the file of this name (extension included). A missing file reads as
    // a file without keys.
    JobReadResult ReadBK(const QString& fileName) const;
    // Writes the job into "<name>.mvj", keeping every line it does not own.
    // Returns the error, if any; a failed write leaves the old file whole.
    std::optional<JobFileError> SaveBK(const QString& name, const BackUpJob& job) const;

    // The job files to scan, ordered by name without regard to case; hidden
    // files (a leading dot, ".mvj" among them) are left out.
    QStringList list() const;

private:
    QString m_folder;
};

inline constexpr auto kJobFileExtension = ".mvj";

} // namespace mirtavel
