#include "log/LogReader.h"

#include "platform/TextCodec.h"
#include "text/Texts.h"

#include <QFile>

namespace mirtavel {

namespace {

constexpr int kDateTimeWidth = 28;

bool isLevelText(const QString& levelText, int number)
{
    for (const std::int16_t language : {kPortuguese, kEnglish}) {
        if (levelText == ResText(number, language).trimmed())
            return true;
    }
    return false;
}

} // namespace

LogLevel levelOfText(const QString& levelText)
{
    const QString level = levelText.trimmed();
    if (isLevelText(level, 241))
        return LogLevel::Error;
    if (isLevelText(level, 242))
        return LogLevel::Warning;
    return LogLevel::Information;
}

LogLevel LogEntry::level() const
{
    return levelOfText(levelText);
}

QString levelWord(LogLevel level)
{
    switch (level) {
    case LogLevel::Error:
        return QStringLiteral("error");
    case LogLevel::Warning:
        return QStringLiteral("warning");
    case LogLevel::Information:
        break;
    }
    return QStringLiteral("information");
}

std::optional<LogEntry> parseLogLine(const QString& line)
{
    const qsizetype marker = line.indexOf(QLatin1String(">>>"));
    if (line.isEmpty() || marker < 0)
        return std::nullopt;
    LogEntry entry;
    entry.dateTime = line.left(kDateTimeWidth).trimmed();
    const qsizetype levelStart = marker + 3;
    const qsizetype separator = line.indexOf(QLatin1String(": >"), marker);
    if (separator < 0) {
        // Never written by this program: all after the marker is the message.
        entry.message = line.mid(levelStart).trimmed();
        return entry;
    }
    entry.levelText = line.mid(levelStart, separator + 2 - levelStart).trimmed();
    entry.message = line.mid(separator + 3).trimmed();
    return entry;
}

std::vector<LogEntry> parseLog(const QByteArray& bytes)
{
    std::vector<LogEntry> entries;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (auto entry = parseLogLine(decodeWindows1252(line)))
            entries.push_back(std::move(*entry));
    }
    return entries;
}

LogReadResult readLogFile(const QString& path)
{
    LogReadResult result;
    QFile file(path);
    if (!file.exists()) {
        result.missing = true;
        return result;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = path + QLatin1String(": ") + file.errorString();
        return result;
    }
    result.entries = parseLog(file.readAll());
    return result;
}

} // namespace mirtavel
