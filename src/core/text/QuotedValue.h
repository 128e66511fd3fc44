#pragma once

#include <QString>

namespace mirtavel {

// A value as a message quotes it: in double quotes, cut to its first 80
// characters (then followed by "..."), so a value of any length never floods
// a log line, an alert or a terminal.
QString quotedValue(const QString& value);

inline constexpr qsizetype kQuotedValueLength = 80;

} // namespace mirtavel
