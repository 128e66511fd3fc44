#pragma once

#include "core/jobs/JobFileKeys.h"

#include <QString>

namespace mirtavel::cli {

// The job file key of this name, in any letter case; nothing when there is none.
const JobKey* findJobKey(const QString& name);

// The forms a key accepts, as a phrase: "a whole number from 0 to 3 (...)".
QString acceptedForms(const JobKey& key);

// Puts a typed value into the key's field: the reader's forms, narrowed to the
// values the program gives a meaning. An empty value gives the field the value
// the reader gives an empty one. Returns what was wrong, or an empty text.
QString setKeyValue(BackUpJob& job, const JobKey& key, const QString& typed);

} // namespace mirtavel::cli
