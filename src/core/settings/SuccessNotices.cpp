/*
 * Reads and writes a single switch in the settings store. A stored value counts as on only when it
 * is "True" in any case, blanks trimmed; anything else, or no value, counts as off.
 */
#include "core/settings/SuccessNotices.h"

namespace mirtavel {

namespace {
const QString kApplication = QStringLiteral("mirtavel");
const QString kSection = QStringLiteral("Notifications");
const QString kKey = QStringLiteral("OnSuccess");
} // namespace

bool successNoticesWanted(const SettingsStore& store)
{
    const auto stored = store.find(kApplication, kSection, kKey);
    return stored && stored->trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

QString storeSuccessNoticesWanted(SettingsStore& store, bool on)
{
    return store.setValue(kApplication, kSection, kKey,
                          on ? QStringLiteral("True") : QStringLiteral("False"));
}

} // namespace mirtavel
