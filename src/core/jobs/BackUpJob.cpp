/*
 * Maps weekday numbers 1 (Sunday) to 7 (Saturday) to a job's day flags, and converts Qt dates to
 * that numbering.
 */
#include "core/jobs/BackUpJob.h"

#include <stdexcept>

namespace mirtavel {

Flag BackUpJob::weekdayFlag(int weekday) const
{
    return const_cast<BackUpJob*>(this)->weekdayFlag(weekday);
}

Flag& BackUpJob::weekdayFlag(int weekday)
{
    switch (weekday) {
    case 1:
        return Dom;
    case 2:
        return Seg;
    case 3:
        return Ter;
    case 4:
        return Qua;
    case 5:
        return Qui;
    case 6:
        return Sex;
    case 7:
        return Sab;
    default:
        throw std::out_of_range("weekday number outside 1 to 7");
    }
}

// Monday 1 becomes 2, and Sunday 7 becomes 7 % 7 + 1 = 1.
int weekdayNumber(const QDate& date)
{
    // Qt counts Monday 1 to Sunday 7.
    return date.dayOfWeek() % 7 + 1;
}

} // namespace mirtavel
