#pragma once

#include "gui/widgets/TwipScale.h"

#include <Qt>
#include <array>
#include <cstdint>

namespace mirtavel::gui {

// One column of the job grid: its heading's text number, its design width in
// twips, the alignment of its cells and the longest text they usually hold.
struct GridColumn
{
    int textNumber;
    int designTwips;
    Qt::Alignment alignment;
    const char* sample;
};

inline constexpr int kGridColumnCount = 12;

// The twelve columns in display order: name, mode, last, next, time, and the
// seven weekdays from Sunday.
const std::array<GridColumn, kGridColumnCount>& gridColumns();

// A stored column width kept between a floor of 100 twips and twice the
// design width.
std::int32_t MyMax(std::int32_t stored, std::int32_t design);

} // namespace mirtavel::gui
