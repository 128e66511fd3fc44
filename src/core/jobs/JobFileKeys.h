#pragma once

#include "jobs/BackUpJob.h"

#include <QString>
#include <optional>
#include <variant>
#include <vector>

namespace mirtavel {

enum class ValueKind
{
    Text,
    Integer,
    TrueFalse,
    DateTime
};

// One key of the job file and the field it stores.
struct JobKey
{
    using Field = std::variant<QString BackUpJob::*, TextSlots BackUpJob::*,
                               std::int32_t BackUpJob::*, std::int16_t BackUpJob::*,
                               std::uint8_t BackUpJob::*, SerialDateTime BackUpJob::*>;

    QString section;
    QString key;
    QString foldedSection; // the names as INI lookups compare them
    QString foldedKey;
    ValueKind kind = ValueKind::Text;
    Field field;
    int slot = -1;      // index into a TextSlots field
    qint64 minimum = 0; // range of an integer
    qint64 maximum = 0;
    std::optional<QString> fallback; // the reader's value for an absent key
};

// The 85 keys in the order the writer writes them.
const std::vector<JobKey>& jobFileKeys();

// The written form of a key's field, or nothing for an unset text.
std::optional<QString> writtenForm(const BackUpJob& job, const JobKey& key);

// Converts a non-empty value into the key's field; false when the value has no
// accepted form.
bool readInto(BackUpJob& job, const JobKey& key, const QString& value);

// The comment may span lines, but a value is one line: its line breaks are
// stored as "\n" and its backslashes doubled.
QString escapeLineBreaks(const QString& text);
QString unescapeLineBreaks(const QString& text);

} // namespace mirtavel
