/*
 * Converts between twips and pixels through the width of the font's digit zero, rounding half up
 * in qint64: with a 7 px digit, 1500 twips give (10500 + 37) / 75 = 140 px, and 140 px give (10500
 * + 3) / 7 = 1500 twips.
 */
#include "gui/widgets/TwipScale.h"

#include <algorithm>

namespace mirtavel::gui {

// At least 1 px, so toTwips never divides by zero.
TwipScale::TwipScale(const QFontMetrics& metrics)
    : m_characterWidth(std::max(1, metrics.horizontalAdvance(QLatin1Char('0'))))
{}

int TwipScale::toPixels(int twips) const
{
    return static_cast<int>(
        (static_cast<qint64>(twips) * m_characterWidth + kTwipsPerCharacter / 2) /
        kTwipsPerCharacter);
}

int TwipScale::toTwips(int pixels) const
{
    return static_cast<int>(
        (static_cast<qint64>(pixels) * kTwipsPerCharacter + m_characterWidth / 2) /
        m_characterWidth);
}

} // namespace mirtavel::gui
