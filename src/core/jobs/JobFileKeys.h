#pragma once

#include "core/jobs/BackUpJob.h"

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

// The 86 keys in the order the writer writes them.
const std::vector<JobKey>& jobFileKeys();

// The written form of a key's field, or nothing for an unset text.
std::optional<QString> writtenForm(const BackUpJob& job, const JobKey& key);
// The same on one line for showing: a comment of several lines whole, in the
// form of `ComentarioLinhas`.
std::optional<QString> shownForm(const BackUpJob& job, const JobKey& key);

// Converts a non-empty value into the key's field; false when the value has no
// accepted form.
bool readInto(BackUpJob& job, const JobKey& key, const QString& value);

class IniDocument;

// The comment may span lines, but a value is one line. `Comentario` holds the
// comment's first line as typed, so that a one-line comment is stored byte for
// byte; only a comment with line breaks adds `ComentarioLinhas`, the whole text
// with its line breaks as "\n" and its backslashes doubled. The whole text is
// taken only while its first line still matches `Comentario` (an older program
// may have changed that one alone).
QString commentLinesKey();
QString escapeLineBreaks(const QString& text);
QString unescapeLineBreaks(const QString& text);
void readCommentLines(const IniDocument& doc, BackUpJob& job);

// Puts one key of the job into the document (the comment with its lines key):
// a set text written, an unset one removed.
void writeKey(IniDocument& doc, const BackUpJob& job, const JobKey& key);
// Puts every key of the job into the document: set texts written, unset ones
// removed; every other line stays as it was.
void writeRecord(IniDocument& doc, const BackUpJob& job);

// A key whose value would hold a line break (which only the comment may).
struct KeyValue
{
    QString key;
    QString value;
};
std::optional<KeyValue> lineBreakProblem(const BackUpJob& job);

} // namespace mirtavel
