#include "core/settings/LanguageSetting.h"

#include "core/text/Texts.h"

namespace mirtavel {

QString languageApplication()
{
    return QStringLiteral("Mirtavel");
}

QString languageSection()
{
    return QStringLiteral("Lang");
}

QString languageKey()
{
    return QStringLiteral("DefaultLang");
}

std::optional<std::int16_t> storedLanguage(const SettingsStore& store)
{
    const auto text = store.find(languageApplication(), languageSection(), languageKey());
    if (!text)
        return std::nullopt;
    bool ok = false;
    const short offset = text->trimmed().toShort(&ok);
    if (!ok)
        return std::nullopt;
    return offset;
}

std::int16_t languageInForce(const SettingsStore& store)
{
    return storedLanguage(store).value_or(languageFromLocale());
}

QString storeLanguage(SettingsStore& store, std::int16_t offset)
{
    return store.setValue(languageApplication(), languageSection(), languageKey(),
                          QString::number(offset));
}

} // namespace mirtavel
