#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace mirtavel {

enum class LogLevel
{
    Error,
    Warning,
    Information,
};

// One entry of a job log as its text line shows it.
struct LogEntry
{
    QString dateTime;  // as written, e.g. "09/03/2026 14:05:00"
    QString levelText; // e.g. "Erro:" or "Information:", trimmed
    QString message;   // the first line of the message, trimmed

    LogLevel level() const;
};

// The level a level text stands for, in either language; an unknown text counts
// as information.
LogLevel levelOfText(const QString& levelText);
// "error", "warning" or "information".
QString levelWord(LogLevel level);

// The entry of one line of a log, or nothing for the banner, empty lines and
// the continuation lines of a message that held a line break.
std::optional<LogEntry> parseLogLine(QStringView line);

// Every entry of a log's bytes (Windows-1252, CR LF or LF), in file order.
std::vector<LogEntry> parseLog(const QByteArray& bytes);

// The entries of a log file, or why it could not be read.
struct LogReadResult
{
    std::vector<LogEntry> entries;
    bool missing = false;
    QString error;

    bool ok() const { return !missing && error.isEmpty(); }
};
LogReadResult readLogFile(const QString& path);

} // namespace mirtavel
