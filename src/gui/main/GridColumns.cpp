/*
 * Holds the fixed table of the job grid's twelve columns and the rule that bounds a stored column
 * width by its column's design width. The table is built once as a static constant and handed out
 * by reference, and its order is the display order.
 */
#include "gui/main/GridColumns.h"

#include <algorithm>

namespace mirtavel::gui {

namespace {
constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignCenter;
constexpr int kWeekdayTwips = 250;
constexpr std::int32_t kFloorTwips = 100;
} // namespace

const std::array<GridColumn, kGridColumnCount>& gridColumns()
{
    static constexpr std::array<GridColumn, kGridColumnCount> kColumns{{
        {129, 1500, kLeft, ""},
        {128, 400, kCentre, "Man."},
        {131, 800, kCentre, "00/00/0000 00:00:00"},
        {130, 800, kCentre, "00/00/0000 00:00:00"},
        {132, 600, kCentre, "00:00"},
        {133, kWeekdayTwips, kCentre, "V"},
        {134, kWeekdayTwips, kCentre, "V"},
        {135, kWeekdayTwips, kCentre, "V"},
        {136, kWeekdayTwips, kCentre, "V"},
        {137, kWeekdayTwips, kCentre, "V"},
        {138, kWeekdayTwips, kCentre, "V"},
        {139, kWeekdayTwips, kCentre, "V"},
    }};
    return kColumns;
}

// For a design width of 250: a stored 600 exceeds 500 and gives 500, a stored 300 stays 300, and a
// stored 40 rises to the floor of 100.
std::int32_t MyMax(std::int32_t stored, std::int32_t design)
{
    // Twice the design width, in 64 bits so that no stored value overflows.
    if (2 * static_cast<std::int64_t>(design) < stored)
        return 2 * std::max(design, kFloorTwips);
    return std::max(stored, kFloorTwips);
}

} // namespace mirtavel::gui
