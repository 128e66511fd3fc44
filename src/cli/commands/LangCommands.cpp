// lang: the language offset in force, and the stored choice.
#include "cli/commands/Commands.h"
#include "core/alerts/AlertSettings.h"
#include "core/settings/LanguageSetting.h"
#include "core/text/Texts.h"

namespace mirtavel::cli {

namespace {

// Names the two known offsets. Any other offset is shown as its number.
QString offsetName(std::int16_t offset)
{
    if (offset == kPortuguese)
        return QStringLiteral("pt (0)");
    if (offset == kEnglish)
        return QStringLiteral("en (900)");
    return QStringLiteral("offset %1").arg(offset);
}

// Adding a language's offset to this text number gives that language's program title, which names
// its set of alert settings.
constexpr int kProgramTitleText = 123;

// The alert settings stored under a language's program title; nothing when
// the language has no title.
std::optional<bool> alertSetIsEmpty(SettingsStore& store, std::int16_t offset)
{
    const auto title = textByNumber(kProgramTitleText + offset);
    if (!title)
        return std::nullopt;
    const AlertSettings settings(store, *title);
    // Any one stored alert key makes the set non-empty.
    for (const AlertKeyInfo& info : alertKeyTable()) {
        if (settings.isStored(info.key))
            return false;
    }
    return true;
}

// Each language keeps its own alert settings: a switch to a language whose set
// is empty stops the alerts that the other set sends.
void warnOfEmptyAlerts(CliContext& context, SettingsStore& store, std::int16_t from,
                       std::int16_t to)
{
    // Warns only when the old set is known to hold something and the new one is known to be empty.
    // A language with no title gives nullopt, which equals neither false nor true, so it never
    // leads to a warning.
    if (from == to || alertSetIsEmpty(store, from) != false || alertSetIsEmpty(store, to) != true)
        return;
    context.error(QStringLiteral("warning: nothing is stored under \"%1\", the alert settings "
                                 "of this language, so no alert goes out until they are set "
                                 "(mirtavel-cli alerts set KEY VALUE)")
                      .arg(textByNumber(kProgramTitleText + to).value_or(QString())));
}

} // namespace

int runLang(CliContext& context, const QStringList& args)
{
    // With no argument, the stored choice is shown, or the one taken from the locale if nothing is
    // stored, and nothing is changed.
    SettingsStore store(SettingsStore::defaultFolder());
    if (args.isEmpty()) {
        if (const auto stored = storedLanguage(store))
            context.out << offsetName(*stored) << ", stored" << Qt::endl;
        else
            context.out << offsetName(languageFromLocale()) << ", from the locale (nothing stored)"
                        << Qt::endl;
        return kExitOk;
    }
    if (args.size() != 1)
        return context.usageError(QStringLiteral("give one language"));
    std::int16_t offset = 0;
    if (args.first() == QLatin1String("pt"))
        offset = kPortuguese;
    else if (args.first() == QLatin1String("en"))
        offset = kEnglish;
    else
        return context.usageError(QStringLiteral("no language is named %1").arg(args.first()));
    // The language in force is read before storing, so the warning compares the old set with the
    // new.
    const std::int16_t before = languageInForce(store);
    if (const QString error = storeLanguage(store, offset); !error.isEmpty()) {
        context.error(QStringLiteral("cannot store the language: %1").arg(error));
        return kExitFailure;
    }
    // The default language is set only after the choice has been stored.
    setDefaultLang(offset);
    context.out << offsetName(offset) << ", stored" << Qt::endl;
    warnOfEmptyAlerts(context, store, before, offset);
    return kExitOk;
}

} // namespace mirtavel::cli
