/*
 * Builds a new job from the new command's options. A Builder fills a job made by newJob in a fixed
 * order: destination, sources, exceptions, schedule, then other choices. It stops at the first
 * fault and keeps that fault's message. The order matters because the other choices test Tipo,
 * which the destination step sets. The file also parses the --days list and prints a job's enabled
 * days for the message runNew gives after saving.
 */
#include "cli/commands/NewJobOptions.h"

#include "core/engines/sources/Masks.h"
#include "core/jobs/JobName.h"
#include "core/jobs/NewJob.h"

#include <algorithm>
#include <array>

namespace mirtavel::cli {

namespace {

// --folder, --file, --ext and --except carry a third flag. The Builder reads each of them from
// every given instance in line.options, in command-line order.
constexpr std::array kOptions{
    OptionRule{"--zip", true},
    OptionRule{"--copy", true},
    OptionRule{"--folder", true, true},
    OptionRule{"--file", true, true},
    OptionRule{"--ext", true, true},
    OptionRule{"--except", true, true},
    OptionRule{"--manual"},
    OptionRule{"--at", true},
    OptionRule{"--every", true},
    OptionRule{"--days", true},
    OptionRule{"--versions", true},
    OptionRule{"--every-file"},
    OptionRule{"--level", true},
    OptionRule{"--password-prompt"},
    OptionRule{"--replace"},
};

// Day names in the order of the weekday numbers, Sunday first: the short
// English name, the full one, and the job file's key.
struct DayName
{
    const char* shortName;
    const char* fullName;
    const char* key;
};
// parseDays accepts any of the three spellings. Each entry's index plus 1 is its weekday number.
constexpr std::array<DayName, 7> kDays{{
    {"sun", "sunday", "dom"},
    {"mon", "monday", "seg"},
    {"tue", "tuesday", "ter"},
    {"wed", "wednesday", "qua"},
    {"thu", "thursday", "qui"},
    {"fri", "friday", "sex"},
    {"sat", "saturday", "sab"},
}};

// The position of the chosen interval is stored, not the hours: --every 6 stores ScheduleInterval
// 2.
constexpr std::array kIntervalHours{2, 4, 6, 9};

bool isAbsolute(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("\\\\"));
}

// Checks what each option holds and fills the job; the first fault ends it.
class Builder
{
public:
    explicit Builder(BackUpJob& job) : m_job(job) {}

    QString error;

    // Keeps only the first message. It returns false so that a check can end with "return
    // fail(...)".
    bool fail(const QString& what)
    {
        if (error.isEmpty())
            error = what;
        return false;
    }

    bool destination(const CommandLine& line)
    {
        const bool zip = line.has("--zip");
        const bool copy = line.has("--copy");
        // The test catches both options given and neither given. Only the message tells the two
        // apart.
        if (zip == copy)
            return fail(zip ? QStringLiteral("--zip and --copy cannot both be given")
                            : QStringLiteral("give the destination: --zip ARCHIVE or --copy "
                                             "FOLDER"));
        const char* option = zip ? "--zip" : "--copy";
        QString path = line.value(option);
        if (!isAbsolute(path))
            return fail(
                QStringLiteral("%1 %2: not an absolute path").arg(QLatin1String(option), path));
        // As the editor's browse buttons give them: a folder ends with its
        // separator, an archive with ".zip".
        if (zip && !path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
            path += QLatin1String(".zip");
        // For example, --copy /backup is stored as /backup/, and --zip /b/x as /b/x.zip. A name
        // already ending in .ZIP is kept, since the ending is checked without regard to case.
        if (copy && !path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
            path += QLatin1Char('/');
        m_job.Tipo = zip ? 1 : 0;
        m_job.Destino = path;
        return true;
    }

    bool sources(const CommandLine& line)
    {
        int slot = 0;
        for (const GivenOption& option : line.options) {
            // Dropping the leading "--" leaves the kind name, which is also the value stored in
            // LocalTipo.
            const QString kind = option.name.mid(2);
            if (kind != QLatin1String("folder") && kind != QLatin1String("file") &&
                kind != QLatin1String("ext"))
                continue;
            if (slot == kSlotCount)
                return fail(QStringLiteral("a job holds at most %1 sources: %2 %3 is one too many")
                                .arg(kSlotCount)
                                .arg(option.name, option.value));
            if (!isAbsolute(option.value))
                return fail(
                    QStringLiteral("%1 %2: not an absolute path").arg(option.name, option.value));
            if (kind == QLatin1String("ext") && !extensionEntry(option.value))
                return false;
            m_job.Local[slot] = option.value;
            m_job.LocalTipo[slot] = kind;
            ++slot;
        }
        if (slot == 0)
            return fail(QStringLiteral("give at least one source: --folder PATH, --file PATH or "
                                       "--ext FOLDER/*.EXT"));
        return true;
    }

    // Exceptions have their own slot count, separate from the sources.
    bool exceptions(const CommandLine& line)
    {
        int slot = 0;
        for (const GivenOption& option : line.options) {
            if (option.name != QLatin1String("--except"))
                continue;
            if (slot == kSlotCount)
                return fail(QStringLiteral("a job holds at most %1 exceptions: --except %2 is "
                                           "one too many")
                                .arg(kSlotCount)
                                .arg(option.value));
            const auto ext = exception(option.value);
            if (!ext)
                return false;
            m_job.LocalEX[slot++] = *ext;
        }
        return true;
    }

    bool schedule(const CommandLine& line)
    {
        // --manual cannot be combined with any timing option. A manual job also starts in the
        // manual state.
        if (line.has("--manual")) {
            for (const char* other : {"--at", "--every", "--days"}) {
                if (line.has(other))
                    return fail(QStringLiteral("--manual and %1 cannot both be given")
                                    .arg(QLatin1String(other)));
            }
            m_job.Manual = kTrue;
            m_job.BIcon = kStateManual;
        }
        if (line.has("--at")) {
            const QString at = line.value("--at");
            const auto time = SerialDateTime::parse(at);
            // Only a time of day is accepted: it must parse, have a zero date part and contain a
            // colon. So "14:30" passes, while "14" and any full date and time are refused.
            if (!time || !time->hasZeroDatePart() || !at.contains(QLatin1Char(':')))
                return fail(QStringLiteral("--at %1: not a time of day (HH:MM)").arg(at));
            m_job.Hora = *time;
        }
        if (line.has("--every")) {
            const QString every = line.value("--every");
            // The value must match the text exactly: "2" matches, but "02" or "2h" do not.
            const auto* hours = std::find_if(kIntervalHours.begin(), kIntervalHours.end(),
                                             [&](int h) { return every == QString::number(h); });
            if (hours == kIntervalHours.end())
                return fail(QStringLiteral("--every %1: the intervals are 2, 4, 6 or 9 (hours)")
                                .arg(every));
            m_job.ScheduleType = kTrue;
            m_job.ScheduleInterval = static_cast<std::int16_t>(hours - kIntervalHours.begin());
        }
        if (line.has("--days")) {
            QString why;
            const auto days = parseDays(line.value("--days"), &why);
            if (!days)
                return fail(QStringLiteral("--days %1: %2").arg(line.value("--days"), why));
            // All seven flags are overwritten, so any day not listed is turned off.
            for (int day = 1; day <= 7; ++day)
                m_job.weekdayFlag(day) = toFlag((*days)[std::size_t(day - 1)]);
        }
        return true;
    }

    bool choices(const CommandLine& line)
    {
        if (line.has("--versions")) {
            const QString versions = line.value("--versions");
            if (versions == QLatin1String("none"))
                m_job.Versions = 0;
            else if (versions == QLatin1String("weekday"))
                m_job.Versions = 1;
            else if (versions == QLatin1String("day"))
                m_job.Versions = 2;
            else
                return fail(
                    QStringLiteral("--versions %1: say weekday, day or none").arg(versions));
        }
        if (line.has("--every-file")) {
            // Tipo was set by destination(), so this check depends on that step running first.
            if (m_job.Tipo != 0)
                return fail(QStringLiteral("--every-file needs --copy: an archive holds every "
                                           "file at every run"));
            m_job.SoAlterados = kFalse;
        }
        // A job made from the terminal logs what it does.
        m_job.LOGLevel = 2;
        // --level replaces the default of 2 only with exactly "0", "1" or "2".
        if (line.has("--level")) {
            const QString level = line.value("--level");
            if (level != QLatin1String("0") && level != QLatin1String("1") &&
                level != QLatin1String("2"))
                return fail(QStringLiteral("--level %1: the levels are 0 (nothing), 1 (errors "
                                           "and warnings) and 2 (everything)")
                                .arg(level));
            m_job.LOGLevel = static_cast<std::int16_t>(level.toInt());
        }
        // Only the option is checked here. The password itself is asked for later in runNew, after
        // the name and file checks.
        if (line.has("--password-prompt") && m_job.Tipo == 0)
            return fail(QStringLiteral("--password-prompt needs --zip: a plain copy is never "
                                       "encrypted"));
        return true;
    }

private:
    // FOLDER/*.EXT.
    bool extensionEntry(const QString& entry)
    {
        const qsizetype star = entry.indexOf(QLatin1Char('*'));
        const QString ext = entry.mid(star + 2);
        const bool shaped = star > 0 && entry.mid(star - 1, 3) == QLatin1String("/*.") &&
                            !ext.isEmpty() && !ext.contains(QLatin1Char('/')) &&
                            !ext.contains(QLatin1Char('*'));
        if (!shaped)
            return fail(QStringLiteral("--ext %1: write it FOLDER/*.EXT").arg(entry));
        return true;
    }

    // An extension as the editor stores it: capitals, no dot ("tmp", ".tmp"
    // and "*.tmp" are all TMP).
    std::optional<QString> exception(const QString& typed)
    {
        // For example, "*.tar.gz" becomes a bare extension, and then isPlainExtension decides
        // whether it is allowed.
        const QString ext = bareExtension(typed);
        if (!isPlainExtension(ext)) {
            fail(QStringLiteral("--except %1: an exception is an extension such as tmp or "
                                "tar.gz")
                     .arg(typed));
            return std::nullopt;
        }
        return ext;
    }

    // The Builder writes through this reference, so the job must outlive it. In newJobFromOptions
    // it is request.job.
    BackUpJob& m_job;
};

} // namespace

std::span<const OptionRule> newJobOptions()
{
    return kOptions;
}

NewJobParse newJobFromOptions(const QString& name, const CommandLine& line, const QDateTime& now)
{
    NewJobParse result;
    // The name is trimmed before it is checked and used, so surrounding spaces never reach the
    // file name.
    const QString nome = name.trimmed();
    if (const QString problem = jobNameProblem(nome); !problem.isEmpty()) {
        result.error = QStringLiteral("cannot be a job name: %1").arg(problem);
        return result;
    }
    // newJob gives the defaults that the options then override. --replace and --password-prompt
    // are carried out to runNew, which acts on them.
    NewJobRequest request{newJob(nome, now), line.has("--replace"), line.has("--password-prompt")};
    Builder builder(request.job);
    // The && chain runs the steps in order and stops at the first one that fails, so builder.error
    // holds that step's message.
    if (builder.destination(line) && builder.sources(line) && builder.exceptions(line) &&
        builder.schedule(line) && builder.choices(line))
        result.request = std::move(request);
    else
        result.error = builder.error;
    return result;
}

// For example, "Mon, tuesday,sab" sets indices 1, 2 and 6: Monday, Tuesday and Saturday. Empty
// items are skipped, and repeats are harmless. A list such as ",," has no names and is refused.
std::optional<std::array<bool, 7>> parseDays(const QString& list, QString* error)
{
    std::array<bool, 7> days{};
    const QStringList names = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& typed : names) {
        const QString name = typed.trimmed().toLower();
        const auto* day = std::find_if(kDays.begin(), kDays.end(), [&](const DayName& d) {
            return name == QLatin1String(d.shortName) || name == QLatin1String(d.fullName) ||
                   name == QLatin1String(d.key);
        });
        if (day == kDays.end()) {
            *error = QStringLiteral("no day is named \"%1\" (mon, tue, wed, thu, fri, sat, sun)")
                         .arg(typed.trimmed());
            return std::nullopt;
        }
        days[std::size_t(day - kDays.begin())] = true;
    }
    if (names.isEmpty()) {
        *error = QStringLiteral("name at least one day (mon, tue, wed, thu, fri, sat, sun)");
        return std::nullopt;
    }
    return days;
}

QString dayList(const BackUpJob& job)
{
    QStringList names;
    // Days are listed from Monday, with Sunday last. Sunday and Monday flags give "mon,sun". No
    // enabled day gives an empty text, which whenItRuns treats as never scheduled.
    for (const int day : {2, 3, 4, 5, 6, 7, 1}) {
        if (job.weekdayFlag(day))
            names << QLatin1String(kDays[std::size_t(day - 1)].shortName);
    }
    return names.join(QLatin1Char(','));
}

} // namespace mirtavel::cli
