#include "core/log/LogReader.h"

#include "core/text/TextCodec.h"
#include "core/text/Texts.h"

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

std::optional<LogEntry> parseLogLine(QStringView line)
{
    const qsizetype marker = line.indexOf(u">>>");
    if (line.isEmpty() || marker < 0)
        return std::nullopt;
    LogEntry entry;
    entry.dateTime = line.left(kDateTimeWidth).trimmed().toString();
    const qsizetype levelStart = marker + 3;
    const qsizetype separator = line.indexOf(u": >", marker);
    if (separator < 0) {
        // Never written by this program: all after the marker is the message.
        entry.message = line.mid(levelStart).trimmed().toString();
        return entry;
    }
    entry.levelText = line.mid(levelStart, separator + 2 - levelStart).trimmed().toString();
    entry.message = line.mid(separator + 3).trimmed().toString();
    return entry;
}

std::vector<LogEntry> parseLog(const QByteArray& bytes)
{
    // Lines are looked at in place and only those with the marker decoded, into
    // one reused buffer: a log of many thousands of entries reads without a
    // copy of every line.
    std::vector<LogEntry> entries;
    // No entry line is shorter than this: room reserved once, touched only as used.
    constexpr qsizetype kShortestEntry = 34;
    entries.reserve(std::size_t(bytes.size() / kShortestEntry));
    QString line;
    QString sharedLevel; // entries share their level text instead of a copy each
    const QByteArrayView all(bytes);
    qsizetype start = 0;
    while (start <= all.size()) {
        qsizetype end = all.indexOf('\n', start);
        if (end < 0)
            end = all.size();
        QByteArrayView raw = all.sliced(start, end - start);
        if (raw.endsWith('\r'))
            raw.chop(1);
        start = end + 1;
        if (!raw.contains(">>>"))
            continue;
        decodeWindows1252Into(raw, line);
        if (auto entry = parseLogLine(line)) {
            if (entry->levelText == sharedLevel)
                entry->levelText = sharedLevel;
            else
                sharedLevel = entry->levelText;
            entries.push_back(std::move(*entry));
        }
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
