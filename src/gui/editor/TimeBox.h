#pragma once

#include "core/jobs/SerialDateTime.h"

#include <QString>
#include <optional>

namespace mirtavel::gui {

// The time of day a time box text stands for: hours and minutes as "h:mm" or
// "hh:mm" (seconds allowed), from 0:00 to 23:59:59; nothing for anything else.
std::optional<SerialDateTime> horaFromText(const QString& text);

// What the time box holds after it loses the focus: the text when it is a time,
// four characters without ":" read as "hh:mm", else "12:00" with a beep.
struct TimeBoxResult
{
    QString text;
    bool beep = false;
};
TimeBoxResult timeBoxRule(const QString& text);

// The time box's text for a stored time of day.
QString timeBoxText(const SerialDateTime& hora);

inline constexpr auto kDefaultTimeText = "12:00";

} // namespace mirtavel::gui
