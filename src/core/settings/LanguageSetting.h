#pragma once

#include "core/settings/SettingsStore.h"

#include <cstdint>
#include <optional>

namespace mirtavel {

// Where the language choice is kept: application "mirtavel" (the file of the
// program's other choices), section "Lang", key "DefaultLang", the offset in
// decimal. Older versions kept it under "Mirtavel", a second file whose name
// differs in case alone; a choice found only there is still read.
QString languageApplication();
QString formerLanguageApplication();
QString languageSection();
QString languageKey();

// The stored offset; nothing when absent or not a number. Any number is
// returned as stored (an unknown offset is used unchanged).
std::optional<std::int16_t> storedLanguage(const SettingsStore& store);

// The stored offset, else the one of the user's locale (which is not stored).
std::int16_t languageInForce(const SettingsStore& store);

// Stores the offset in decimal, and takes it out of the former file (which
// goes once nothing else is left in it); an empty text on success, else the
// reason.
QString storeLanguage(SettingsStore& store, std::int16_t offset);

// Moves a choice found only in the former file to its place. Nothing is
// removed before it is stored; an empty text on success, else the reason.
QString moveFormerLanguageSetting(SettingsStore& store);

} // namespace mirtavel
