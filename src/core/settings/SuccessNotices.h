#pragma once

#include "core/settings/SettingsStore.h"

namespace mirtavel {

// Whether a run that succeeded is announced on the desktop as a failed one
// is: application "mirtavel", section "Notifications", key "OnSuccess",
// "True" or "False". Off unless the user switched it on.
bool successNoticesWanted(const SettingsStore& store);

// An empty text on success, else the reason.
QString storeSuccessNoticesWanted(SettingsStore& store, bool on);

} // namespace mirtavel
