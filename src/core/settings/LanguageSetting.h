#pragma once

#include "core/settings/SettingsStore.h"

#include <cstdint>
#include <optional>

namespace mirtavel {

// Where the language choice is kept: application "Mirtavel", section "Lang",
// key "DefaultLang", the offset in decimal.
QString languageApplication();
QString languageSection();
QString languageKey();

// The stored offset; nothing when absent or not a number. Any number is
// returned as stored (an unknown offset is used unchanged).
std::optional<std::int16_t> storedLanguage(const SettingsStore& store);

// The stored offset, else the one of the user's locale (which is not stored).
std::int16_t languageInForce(const SettingsStore& store);

// Stores the offset in decimal; an empty text on success, else the reason.
QString storeLanguage(SettingsStore& store, std::int16_t offset);

} // namespace mirtavel
