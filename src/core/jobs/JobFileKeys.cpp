/*
 * Describes each key of a job file as a JobKey: its section and name, its kind of value, and a
 * pointer to the BackUpJob member it fills. It also converts between a key's text and that member.
 * buildKeys makes the table once, and jobFileKeys keeps it. Reading goes through readInto and
 * writing through writtenForm and writeValue; both dispatch on the kind and then on the variant
 * that holds the member pointer. The comment is the only text allowed line breaks. It is split
 * between Comentario, holding its first line, and ComentarioLinhas, holding the whole text
 * escaped, and readCommentLines and writeCommentLines keep the two consistent.
 */
#include "core/jobs/JobFileKeys.h"

#include "core/ini/IniDocument.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace mirtavel {

namespace {

// The folded names are computed once here, so lookups in jobFromDocument never fold per read.
JobKey makeKey(const QString& section, const QString& key, ValueKind kind, JobKey::Field field)
{
    JobKey k;
    k.section = section;
    k.key = key;
    k.foldedSection = IniDocument::foldName(section);
    k.foldedKey = IniDocument::foldName(key);
    k.kind = kind;
    k.field = field;
    return k;
}

JobKey text(const char* section, const char* key, QString BackUpJob::*field)
{
    return makeKey(QLatin1String(section), QLatin1String(key), ValueKind::Text, field);
}

// The accepted range comes from the member's own type. For example, an int16_t member accepts
// -32768 to 32767, and readInto rejects anything outside before its narrowing cast.
template <typename Int>
JobKey integer(const char* section, const char* key, Int BackUpJob::*field,
               std::optional<QString> fallback = std::nullopt)
{
    JobKey k = makeKey(QLatin1String(section), QLatin1String(key), ValueKind::Integer, field);
    k.minimum = std::numeric_limits<Int>::min();
    k.maximum = std::numeric_limits<Int>::max();
    k.fallback = std::move(fallback);
    return k;
}

JobKey flag(const char* section, const char* key, Flag BackUpJob::*field)
{
    return makeKey(QLatin1String(section), QLatin1String(key), ValueKind::TrueFalse, field);
}

JobKey dateTime(const char* section, const char* key, SerialDateTime BackUpJob::*field)
{
    return makeKey(QLatin1String(section), QLatin1String(key), ValueKind::DateTime, field);
}

std::vector<JobKey> buildKeys()
{
    // The order of this list is the order writeRecord writes the keys in.
    std::vector<JobKey> keys{
        text("Geral", "Nome", &BackUpJob::Nome),
        integer("Geral", "Tipo", &BackUpJob::Tipo),
        text("Geral", "Senha", &BackUpJob::Senha),
        text("Geral", "Comentario", &BackUpJob::Comentario),
        text("Geral", "Destino", &BackUpJob::Destino),
        integer("Geral", "ZIPLevel", &BackUpJob::ZIPLevel),
        integer("Geral", "Desligar", &BackUpJob::Desligar, QStringLiteral("5")),
        flag("Geral", "SoAlterados", &BackUpJob::SoAlterados),
        integer("LOG", "BIcon", &BackUpJob::BIcon, QStringLiteral("4")),
        flag("LOG", "LastSitua", &BackUpJob::LastSitua),
        text("LOG", "LOGFile", &BackUpJob::LOGFile),
        integer("LOG", "LOGLevel", &BackUpJob::LOGLevel),
        flag("Agenda", "Manual", &BackUpJob::Manual),
        integer("Agenda", "ScheduleInterval", &BackUpJob::ScheduleInterval),
        flag("Agenda", "ScheduleType", &BackUpJob::ScheduleType),
        dateTime("Agenda", "Hora", &BackUpJob::Hora),
        dateTime("Agenda", "Proximo", &BackUpJob::Proximo),
        dateTime("Agenda", "Ultimo", &BackUpJob::Ultimo),
        integer("Agenda", "Versions", &BackUpJob::Versions),
        flag("Dias", "Dom", &BackUpJob::Dom),
        flag("Dias", "Seg", &BackUpJob::Seg),
        flag("Dias", "Ter", &BackUpJob::Ter),
        flag("Dias", "Qua", &BackUpJob::Qua),
        flag("Dias", "Qui", &BackUpJob::Qui),
        flag("Dias", "Sex", &BackUpJob::Sex),
        flag("Dias", "Sab", &BackUpJob::Sab),
    };
    // The state number is held in 32 bits but read in the 16-bit range.
    for (JobKey& key : keys) {
        // This narrows the range after the table is built, so a BIcon value such as 40000 is
        // rejected whatever the member's width.
        if (key.key != QLatin1String("BIcon"))
            continue;
        key.minimum = std::numeric_limits<std::int16_t>::min();
        key.maximum = std::numeric_limits<std::int16_t>::max();
    }
    const std::pair<const char*, TextSlots BackUpJob::*> arrays[] = {
        {"Local", &BackUpJob::Local},
        {"LocalTipo", &BackUpJob::LocalTipo},
        {"LocalEX", &BackUpJob::LocalEX},
    };
    // Each array gives kSlotCount keys in section Locais named by the array name plus the index,
    // such as Local0 and Local1. Each key records its slot, so textField can index the TextSlots
    // member.
    for (const auto& [name, field] : arrays) {
        for (int i = 0; i < kSlotCount; ++i) {
            JobKey k = makeKey(QStringLiteral("Locais"), QLatin1String(name) + QString::number(i),
                               ValueKind::Text, field);
            k.slot = i;
            keys.push_back(std::move(k));
        }
    }
    return keys;
}

// A slot of 0 or more means the variant holds a TextSlots member, which is indexed. Otherwise it
// holds a plain QString member. std::get throws if the variant holds another member type.
const QString& textField(const BackUpJob& job, const JobKey& key)
{
    if (key.slot >= 0)
        return (job.*std::get<TextSlots BackUpJob::*>(key.field))[key.slot];
    return job.*std::get<QString BackUpJob::*>(key.field);
}

QString& textField(BackUpJob& job, const JobKey& key)
{
    // The const_cast is sound because the job passed in is itself non-const.
    return const_cast<QString&>(textField(std::as_const(job), key));
}

bool isComment(const JobKey& key)
{
    return key.key == QLatin1String("Comentario");
}

bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// The text up to its first line break.
QString firstLine(const QString& text)
{
    // Stops at either CR or LF, so "ab\r\ncd" gives "ab". Text without a break comes back whole.
    qsizetype end = 0;
    while (end < text.size() && text.at(end) != QLatin1Char('\n') &&
           text.at(end) != QLatin1Char('\r'))
        ++end;
    return end == text.size() ? text : text.left(end);
}

std::optional<qint64> parseInteger(const QString& value)
{
    bool ok = false;
    // Base 10 only, so "0x10" is rejected. A number beyond the qint64 range also fails.
    const qint64 number = value.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return number;
}

std::optional<Flag> parseFlag(const QString& value)
{
    // Accepts True or False in any case. Otherwise any finite number in the C locale is accepted,
    // and a non-zero number is true: "0" gives false, while "-1" and "0.5" give true. "nan" and
    // "inf" are rejected.
    if (value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return kTrue;
    if (value.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return kFalse;
    bool ok = false;
    const double number = QLocale::c().toDouble(value, &ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return toFlag(number != 0.0);
}

} // namespace

const std::vector<JobKey>& jobFileKeys()
{
    // A function-local static is built once, on first use, even with concurrent callers.
    static const std::vector<JobKey> keys = buildKeys();
    return keys;
}

// A null text gives nothing, and writeValue then removes the key. An empty but non-null text is
// written as an empty value.
std::optional<QString> writtenForm(const BackUpJob& job, const JobKey& key)
{
    switch (key.kind) {
    case ValueKind::Text: {
        const QString& value = textField(job, key);
        if (value.isNull())
            return std::nullopt;
        // Only the comment's first line goes into Comentario; the rest is stored in
        // ComentarioLinhas.
        return isComment(key) ? firstLine(value) : value;
    }
    case ValueKind::TrueFalse:
        // Any non-zero flag is written as "True".
        return job.*std::get<std::int16_t BackUpJob::*>(key.field) ? QStringLiteral("True")
                                                                   : QStringLiteral("False");
    case ValueKind::DateTime:
        return (job.*std::get<SerialDateTime BackUpJob::*>(key.field)).toText();
    case ValueKind::Integer:
        return std::visit(
            [&job](auto field) -> QString {
                using Member = decltype(field);
                // Only the integer member types are formatted; any other member yields an empty
                // string.
                if constexpr (std::is_same_v<Member, std::int32_t BackUpJob::*> ||
                              std::is_same_v<Member, std::int16_t BackUpJob::*> ||
                              std::is_same_v<Member, std::uint8_t BackUpJob::*>)
                    return QString::number(job.*field);
                else
                    return QString();
            },
            key.field);
    }
    // Reached only for a kind outside the enum.
    return std::nullopt;
}

std::optional<QString> shownForm(const BackUpJob& job, const JobKey& key)
{
    // A comment with line breaks is shown whole, in its escaped one-line form; every other key
    // shows its written form.
    if (isComment(key) && hasLineBreak(job.Comentario))
        return escapeLineBreaks(job.Comentario);
    return writtenForm(job, key);
}

bool readInto(BackUpJob& job, const JobKey& key, const QString& value)
{
    switch (key.kind) {
    case ValueKind::Text:
        // Any text is accepted as it stands.
        textField(job, key) = value;
        return true;
    case ValueKind::TrueFalse: {
        const auto flagValue = parseFlag(value);
        if (!flagValue)
            return false;
        job.*std::get<std::int16_t BackUpJob::*>(key.field) = *flagValue;
        return true;
    }
    case ValueKind::DateTime: {
        const auto moment = SerialDateTime::parse(value);
        if (!moment)
            return false;
        job.*std::get<SerialDateTime BackUpJob::*>(key.field) = *moment;
        return true;
    }
    case ValueKind::Integer: {
        const auto number = parseInteger(value);
        // The range is checked before the cast, so the cast below never truncates.
        if (!number || *number < key.minimum || *number > key.maximum)
            return false;
        std::visit(
            [&job, n = *number](auto field) {
                using Member = decltype(field);
                if constexpr (std::is_same_v<Member, std::int32_t BackUpJob::*>)
                    job.*field = static_cast<std::int32_t>(n);
                else if constexpr (std::is_same_v<Member, std::int16_t BackUpJob::*>)
                    job.*field = static_cast<std::int16_t>(n);
                else if constexpr (std::is_same_v<Member, std::uint8_t BackUpJob::*>)
                    job.*field = static_cast<std::uint8_t>(n);
            },
            key.field);
        return true;
    }
    }
    return false;
}

QString commentLinesKey()
{
    return QStringLiteral("ComentarioLinhas");
}

void readCommentLines(const IniDocument& doc, BackUpJob& job)
{
    // Read raw from Geral by exact names, not through the folded lookup the other keys use.
    const auto stored = doc.rawValue(QStringLiteral("Geral"), commentLinesKey());
    if (!stored)
        return;
    const QString whole = unescapeLineBreaks(*stored);
    // The whole text is taken only while its first line, read the way the document reads a value,
    // matches Comentario. When another program has changed Comentario alone, the stale whole text
    // is dropped.
    if (IniDocument::readForm(firstLine(whole)) == job.Comentario)
        job.Comentario = whole;
}

namespace {

void writeValue(IniDocument& doc, const BackUpJob& job, const JobKey& key)
{
    // An unset text removes its key rather than writing it empty.
    if (const auto value = writtenForm(job, key))
        doc.setValue(key.section, key.key, *value);
    else
        doc.removeKey(key.section, key.key);
}

void writeCommentLines(IniDocument& doc, const BackUpJob& job)
{
    // Without a line break the lines key is removed, so a one-line comment lives in Comentario
    // alone.
    if (hasLineBreak(job.Comentario))
        doc.setValue(QStringLiteral("Geral"), commentLinesKey(), escapeLineBreaks(job.Comentario));
    else
        doc.removeKey(QStringLiteral("Geral"), commentLinesKey());
}

} // namespace

void writeKey(IniDocument& doc, const BackUpJob& job, const JobKey& key)
{
    writeValue(doc, job, key);
    // The comment also updates its lines key, so the two never disagree after a single-key change.
    if (isComment(key))
        writeCommentLines(doc, job);
}

void writeRecord(IniDocument& doc, const BackUpJob& job)
{
    // Lines for keys not in the table are never touched.
    for (const JobKey& key : jobFileKeys())
        writeValue(doc, job, key);
    writeCommentLines(doc, job);
}

// Returns the first offending text key in table order; the comment is skipped because it may span
// lines.
std::optional<KeyValue> lineBreakProblem(const BackUpJob& job)
{
    for (const JobKey& key : jobFileKeys()) {
        if (key.kind != ValueKind::Text || isComment(key))
            continue;
        const QString& value = textField(job, key);
        if (hasLineBreak(value))
            return KeyValue{key.key, value};
    }
    return std::nullopt;
}

QString escapeLineBreaks(const QString& text)
{
    // The order of steps matters. CRLF becomes LF first, so one break gives one "\n", and a lone
    // CR then becomes LF. Backslashes are doubled before the "\n" escapes are added, so those
    // escapes are not doubled. For example, a\b, then CRLF, then c becomes a\\b\nc.
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    normalised.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    normalised.replace(QLatin1String("\n"), QLatin1String("\\n"));
    return normalised;
}

QString unescapeLineBreaks(const QString& text)
{
    QString result;
    result.reserve(text.size());
    // Reverses escapeLineBreaks: "\n" becomes a line break and "\\" becomes one backslash. Any
    // other backslash, including a trailing one, is kept as it is. A CR from the original text
    // comes back as LF.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text.at(i + 1);
            if (next == QLatin1Char('n') || next == QLatin1Char('\\')) {
                result += next == QLatin1Char('n') ? QLatin1Char('\n') : QLatin1Char('\\');
                ++i;
                continue;
            }
        }
        result += ch;
    }
    return result;
}

} // namespace mirtavel
