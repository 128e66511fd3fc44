/*
 * Turns text typed in a time box into a time of day. A pattern check on the shape comes before
 * parsing. When the box loses focus, the rule tries the text as typed, then a four-character
 * "hhmm" rewrite, and finally the default with a beep.
 */
#include "gui/editor/TimeBox.h"

#include <QRegularExpression>

namespace mirtavel::gui {

std::optional<SerialDateTime> horaFromText(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(R"(^\s*\d{1,2}:\d{2}(:\d{2})?\s*$)"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return SerialDateTime::parse(text);
}

TimeBoxResult timeBoxRule(const QString& text)
{
    if (horaFromText(text))
        return {text, false};
    // For example, "0930" is rewritten as "09:30" and accepted, while "930" or "09:3x" fall
    // through to the default.
    if (text.size() == 4 && !text.contains(QLatin1Char(':'))) {
        const QString rewritten = text.left(2) + QLatin1Char(':') + text.right(2);
        if (horaFromText(rewritten))
            return {rewritten, false};
    }
    return {QString::fromLatin1(kDefaultTimeText), true};
}

QString timeBoxText(const SerialDateTime& hora)
{
    return hora.time().toString(QStringLiteral("HH:mm"));
}

} // namespace mirtavel::gui
