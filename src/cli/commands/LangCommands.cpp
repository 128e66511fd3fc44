// lang: the language offset in force, and the stored choice.
#include "commands/Commands.h"
#include "text/LanguageSetting.h"
#include "text/Texts.h"

namespace mirtavel::cli {

namespace {

QString offsetName(std::int16_t offset)
{
    if (offset == kPortuguese)
        return QStringLiteral("pt (0)");
    if (offset == kEnglish)
        return QStringLiteral("en (900)");
    return QStringLiteral("offset %1").arg(offset);
}

} // namespace

int runLang(CliContext& context, const QStringList& args)
{
    const QString usageLine = QStringLiteral("lang [pt|en]");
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
        return context.usage(usageLine);
    std::int16_t offset = 0;
    if (args.first() == QLatin1String("pt"))
        offset = kPortuguese;
    else if (args.first() == QLatin1String("en"))
        offset = kEnglish;
    else
        return context.usage(usageLine);
    if (const QString error = storeLanguage(store, offset); !error.isEmpty()) {
        context.err << "mirtavel-cli: cannot store the language: " << error << Qt::endl;
        return kExitFailure;
    }
    setDefaultLang(offset);
    context.out << offsetName(offset) << ", stored" << Qt::endl;
    return kExitOk;
}

} // namespace mirtavel::cli
