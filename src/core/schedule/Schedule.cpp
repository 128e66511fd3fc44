/*
 * Decides when a job is due, when it next runs and which state number it ends in. isDue and
 * CalcProximo work in seconds of the day, taken from the time passed in, and CalcProximo rounds
 * its result to whole seconds through wholeSecond. stateAtStart and CalcIcone map state numbers:
 * the first lifts the failed state before a run, and the second picks the state after a run that
 * passed the media check.
 */
#include "core/schedule/Schedule.h"

#include <algorithm>
#include <array>

namespace mirtavel {

namespace {

constexpr int kSecondsPerDay = 86400;

int secondsOfDay(const QTime& time)
{
    // Milliseconds are dropped, so 10:15:30.900 gives 36930.
    return time.hour() * 3600 + time.minute() * 60 + time.second();
}

SerialDateTime wholeSecond(const QDate& date, int seconds)
{
    // Needs 0 <= seconds < 86400; 36930 becomes 10:15:30.
    return SerialDateTime::fromParts(date, QTime(seconds / 3600, seconds / 60 % 60, seconds % 60));
}

} // namespace

bool isDue(const BackUpJob& job, const QDateTime& now)
{
    // A hand start ignores Manual, the weekdays and both times.
    if (job.RunNow == kTrue)
        return true;
    if (job.Manual)
        return false;
    const QDate today = now.date();
    // A disabled weekday blocks the job even when its next run is already overdue.
    if (!job.weekdayFlag(weekdayNumber(today)))
        return false;
    const int nowSeconds = secondsOfDay(now.time());
    // A next run on an earlier day is due at once, whatever Hora says. On a later day it is not
    // due. On the same day both times must have passed: with the next run at 14:00 and Hora at
    // 09:00, 13:00 is not due and 14:05 is.
    if (!job.Proximo.isUnset()) {
        const QDate next = job.Proximo.date();
        if (next < today)
            return true;
        if (next > today)
            return false;
        if (job.Proximo.secondsOfDay() > nowSeconds)
            return false;
    }
    return nowSeconds >= job.Hora.secondsOfDay();
}

int intervalMinutes(std::int16_t scheduleInterval)
{
    static constexpr std::array<int, 4> minutes{120, 240, 360, 540};
    // Out-of-range values clamp to the table's ends: -1 gives 120 and 7 gives 540.
    const auto index = std::clamp<int>(scheduleInterval, 0, static_cast<int>(minutes.size()) - 1);
    return minutes[static_cast<std::size_t>(index)];
}

SerialDateTime CalcProximo(const BackUpJob& job, const QDateTime& now)
{
    const QDate today = now.date();
    const int nowSeconds = secondsOfDay(now.time());
    // A manual job's next run is the same second tomorrow.
    if (job.Manual)
        return wholeSecond(today.addDays(1), nowSeconds);

    if (job.ScheduleType) {
        const int later = nowSeconds + intervalMinutes(job.ScheduleInterval) * 60;
        // The longest interval is 540 minutes, so the result goes at most one day ahead. For
        // example, 23:00 (82800) plus 120 minutes is 90000, which becomes 01:00 tomorrow.
        const QDate day = later < kSecondsPerDay ? today : today.addDays(1);
        return wholeSecond(day, later % kSecondsPerDay);
    }

    int days = 1;
    const int todayNumber = weekdayNumber(today);
    // Weekday numbers run 1 to 7 and wrap: from day 5, three days ahead gives (5-1+3)%7+1 = 1. If
    // only today is enabled, the next run is seven days ahead. If no day is enabled, days stays 1,
    // which is tomorrow.
    for (int ahead = 1; ahead <= 7; ++ahead) {
        if (job.weekdayFlag((todayNumber - 1 + ahead) % 7 + 1)) {
            days = ahead;
            break;
        }
    }
    return wholeSecond(today.addDays(days), job.Hora.secondsOfDay());
}

std::int32_t stateAtStart(const BackUpJob& job)
{
    if (job.BIcon != kStateMediaFailed)
        return job.BIcon;
    return job.Manual ? kStateManual : kStateRan;
}

std::int32_t CalcIcone(const BackUpJob& job)
{
    // Ran, not-run-yet and ran-with-shutdown all become ran-with-shutdown when Desligar is set,
    // else ran. Any unlisted value, the failed state among them, stays failed.
    switch (job.BIcon) {
    case kStateRan:
    case kStateNotRunYet:
    case kStateRanWithShutdown:
        return job.Desligar != 0 ? kStateRanWithShutdown : kStateRan;
    case kStateManual:
        return kStateManual;
    default:
        return kStateMediaFailed;
    }
}

} // namespace mirtavel
