/*
 * Turns text typed for the set command into a job file key's value. A value must pass two checks:
 * the key reader's own parse (readInto), then a narrower test of what the program gives a meaning
 * to. That test uses a table of number ranges and rules for paths, source kinds, exception
 * extensions and single-line text. acceptedForms describes the same rules in words for error
 * messages. Changes are made on a copy, so a refused value leaves the job as it was.
 */
#include "cli/commands/JobKeyValue.h"

#include "core/engines/sources/Masks.h"

#include <algorithm>
#include <array>

namespace mirtavel::cli {

namespace {

// Numbers that the program reads only in a narrower range than the file holds.
struct NumberMeaning
{
    const char* key;
    int minimum;
    int maximum;
    const char* meaning;
};

// A number inside the key's own range but outside this one is refused. For example, ZIPLevel 4
// fails because 4 is greater than 3.
constexpr std::array kNumberMeanings{
    NumberMeaning{"Tipo", 0, 1, "0 plain copy, 1 ZIP archive"},
    NumberMeaning{"ZIPLevel", 0, 3, "0 store, 1 fastest, 2 normal, 3 best"},
    NumberMeaning{"Desligar", 0, 2,
                  "0 nothing, 1 shut this computer down, 2 shut down the computer named "
                  "like the job"},
    NumberMeaning{"BIcon", 0, 5, "the states 0 to 5"},
    NumberMeaning{"LOGLevel", 0, 2, "0 nothing, 1 errors and warnings, 2 everything"},
    NumberMeaning{"ScheduleInterval", 0, 3, "0 two hours, 1 four, 2 six, 3 nine"},
    NumberMeaning{"Versions", 0, 2, "0 none, 1 one per weekday, 2 one per day of the month"},
};

const NumberMeaning* meaningOf(const JobKey& key)
{
    for (const NumberMeaning& meaning : kNumberMeanings) {
        if (key.key == QLatin1String(meaning.key))
            return &meaning;
    }
    return nullptr;
}

// A slot key matches only its array name followed by its slot number. Slot 3 of LocalTipo is spelt
// LocalTipo3, which is not Local followed by 3, so the test against "Local" fails for it.
bool isSlotOf(const JobKey& key, const char* array)
{
    return key.slot >= 0 && key.key == QLatin1String(array) + QString::number(key.slot);
}

bool isPathKey(const JobKey& key)
{
    return key.key == QLatin1String("Destino") || isSlotOf(key, "Local");
}

bool isAbsolutePath(const QString& path)
{
    // A path counts as absolute if it starts with a slash or with a double backslash (a network
    // path).
    return path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("\\\\"));
}

// Whether a value the reader takes also has a meaning for the program.
bool meaningful(const JobKey& key, const QString& typed)
{
    const QString value = typed.trimmed();
    if (const NumberMeaning* meaning = meaningOf(key)) {
        // meaningful is reached only after readInto has accepted the value, so it is a number
        // here. Its range is the only thing tested.
        const int number = value.toInt();
        return number >= meaning->minimum && number <= meaning->maximum;
    }
    if (isPathKey(key))
        return isAbsolutePath(value);
    if (isSlotOf(key, "LocalTipo"))
        return value == QLatin1String("folder") || value == QLatin1String("file") ||
               value == QLatin1String("ext");
    if (isSlotOf(key, "LocalEX"))
        return isPlainExtension(value);
    // Only the comment has a stored form for line breaks.
    if (key.kind == ValueKind::Text && key.key != QLatin1String("Comentario"))
        return !typed.contains(QLatin1Char('\n')) && !typed.contains(QLatin1Char('\r'));
    return true;
}

// The reader's form of an empty value.
QString zeroForm(const JobKey& key)
{
    // Non-text keys are read as zero when empty. Date and time keys use their time form of zero.
    return key.kind == ValueKind::DateTime ? QStringLiteral("00:00:00") : QStringLiteral("0");
}

} // namespace

const JobKey* findJobKey(const QString& name)
{
    for (const JobKey& key : jobFileKeys()) {
        // The first key whose name matches, ignoring case, is returned. For example, "ziplevel"
        // finds ZIPLevel.
        if (key.key.compare(name, Qt::CaseInsensitive) == 0)
            return &key;
    }
    return nullptr;
}

QString acceptedForms(const JobKey& key)
{
    if (const NumberMeaning* meaning = meaningOf(key))
        return QStringLiteral("a whole number from %1 to %2 (%3)")
            .arg(meaning->minimum)
            .arg(meaning->maximum)
            .arg(QLatin1String(meaning->meaning));
    if (isPathKey(key))
        return QStringLiteral("an absolute path, or nothing");
    if (isSlotOf(key, "LocalTipo"))
        return QStringLiteral("folder, file or ext, or nothing for a free slot");
    if (isSlotOf(key, "LocalEX"))
        return QStringLiteral("an extension such as TMP (tmp, .tmp and *.tmp are the same), "
                              "or nothing");
    // Keys with no narrower rule are described by their kind alone, using the key's own minimum
    // and maximum for integers.
    switch (key.kind) {
    case ValueKind::Text:
        return key.key == QLatin1String("Comentario") ? QStringLiteral("any text")
                                                      : QStringLiteral("any one line of text");
    case ValueKind::Integer:
        return QStringLiteral("a whole number from %1 to %2").arg(key.minimum).arg(key.maximum);
    case ValueKind::TrueFalse:
        return QStringLiteral("True or False, in any letter case, or a number (0 is False)");
    case ValueKind::DateTime:
        return QStringLiteral("a date and time \"dd/mm/yyyy hh:mm:ss\", a date "
                              "\"dd/mm/yyyy\", or a time \"hh:mm:ss\" or \"hh:mm\"");
    }
    return QString();
}

QString setKeyValue(BackUpJob& job, const JobKey& key, const QString& typed)
{
    // Extensions are stored bare and in capitals, as the editor stores them.
    const QString value = isSlotOf(key, "LocalEX") ? bareExtension(typed) : typed;
    BackUpJob changed = job;
    // An empty value skips meaningful and stores the reader's empty value, so it clears even a
    // path or a ranged number. For example, ZIPLevel given nothing is read as "0".
    const bool taken = value.isEmpty()
                           ? (key.kind == ValueKind::Text ? readInto(changed, key, value)
                                                          : readInto(changed, key, zeroForm(key)))
                           : readInto(changed, key, value) && meaningful(key, value);
    if (!taken)
        return QStringLiteral("%1: \"%2\" is not accepted; %1 takes %3")
            .arg(key.key, typed, acceptedForms(key));
    // The job is changed only after the value is accepted.
    job = changed;
    return QString();
}

} // namespace mirtavel::cli
