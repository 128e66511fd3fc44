#pragma once

#include <QFontMetrics>

namespace mirtavel::gui {

// Twips counted in the width of a digit of the window's font, so that the
// design widths keep their proportions, and hold their dates, at the
// desktop's font and scale.
class TwipScale
{
public:
    // A digit of the 8-point dialog font the design widths were made for.
    static constexpr int kTwipsPerCharacter = 75;

    explicit TwipScale(const QFontMetrics& metrics);
    int toPixels(int twips) const;
    int toTwips(int pixels) const;

private:
    int m_characterWidth;
};

} // namespace mirtavel::gui
