#pragma once

#include "core/platform/Clock.h"

#include <QString>
#include <array>
#include <cstdint>

namespace mirtavel {

enum LogType : int
{
    kLogError = 1,
    kLogWarning = 2,
    kLogInformation = 3,
};

inline constexpr int kSaveAppend = 1;

// Writes the job logs "<Nome>.LOG" of the program folder, in Windows-1252 with
// CR LF line ends. The file is opened and closed at every call so that others
// may read it between two entries.
class LogMe
{
public:
    LogMe(QString programFolder, const Clock& clock);

    // The log level of the job being run: 0 nothing, 1 errors and warnings,
    // anything else everything. Set just before each run.
    std::int16_t LOGLevelAtual = 0;

    // Appends one entry, creating the file with its banner first. False when the
    // level keeps the entry out or it cannot be written (writeFailure() then
    // says why); never throws.
    bool SaveToLog(const QString& message, const QString& backUpName, int logType,
                   int saveType = kSaveAppend) noexcept;

    // Appends the line that sums a run up, as information, at every level that
    // keeps a log: a log of errors and warnings alone still says how each run
    // ended. Not counted among the entries asked for.
    bool SaveRunSummary(const QString& message, const QString& backUpName) noexcept;

    // The path of a job's log, or an empty text for a name that would leave the
    // program folder.
    QString logPath(const QString& backUpName) const;

    const QString& programFolder() const { return m_folder; }

    // Entries asked for since the last reset, by LogType, whether or not the
    // level let them into the file: what a run reports as its outcome.
    int askedCount(int logType) const;
    // The first error line asked for since the last reset: what a run gives as
    // the cause of its failure. Empty when there was none.
    const QString& firstError() const { return m_firstError; }
    // Why an entry the level let through could not be written since the last
    // reset: the log's path and the system's reason. Empty when all were.
    const QString& writeFailure() const { return m_writeFailure; }
    void resetCounts()
    {
        m_asked = {};
        m_firstError.clear();
        m_writeFailure.clear();
    }

private:
    bool append(const QString& path, const QString& message, int logType);

    std::array<int, 4> m_asked{};
    QString m_firstError;
    QString m_writeFailure;
    QString m_folder;
    const Clock& m_clock;
};

// The bytes of a new log's banner and of one entry, in the language in force.
QByteArray logBanner();
QByteArray logEntry(const QDateTime& when, int logType, const QString& message);

} // namespace mirtavel
