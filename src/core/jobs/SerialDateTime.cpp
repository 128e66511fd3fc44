/*
 * Converts between Qt dates and times and a count of days from 30 December 1899 whose fraction is
 * the time of day. fromParts builds the count, and split turns it back into a whole day number and
 * whole seconds. date, time, secondsOfDay, hasZeroDatePart and toText all go through split. parse
 * accepts a date, a time or both, and hands them to fromParts, with a missing date taken as the
 * epoch day.
 */
#include "core/jobs/SerialDateTime.h"

#include <QRegularExpression>
#include <cmath>

namespace mirtavel {

namespace {

constexpr int kSecondsPerDay = 86400;

qint64 epochJulianDay()
{
    // Computed once and then shared by every conversion.
    static const qint64 day = QDate(1899, 12, 30).toJulianDay();
    return day;
}

} // namespace

SerialDateTime SerialDateTime::fromParts(const QDate& date, const QTime& time)
{
    const qint64 dayNumber = date.toJulianDay() - epochJulianDay();
    // An invalid time counts as midnight, and milliseconds are dropped by the integer division.
    const int seconds = time.isValid() ? time.msecsSinceStartOfDay() / 1000 : 0;
    // 06:00 is 21600 seconds, a fraction of 0.25, so 2 January 1900 (day 3) at 06:00 becomes 3.25
    // and 29 December 1899 (day -1) becomes -1.25.
    const double fraction = static_cast<double>(seconds) / kSecondsPerDay;
    // Before the epoch the fraction counts away from zero, as the day count does.
    const double days = dayNumber >= 0 ? static_cast<double>(dayNumber) + fraction
                                       : static_cast<double>(dayNumber) - fraction;
    return SerialDateTime(days);
}

SerialDateTime SerialDateTime::fromDateTime(const QDateTime& moment)
{
    return fromParts(moment.date(), moment.time());
}

SerialDateTime SerialDateTime::fromTimeOfDay(const QTime& time)
{
    return fromParts(QDate(1899, 12, 30), time);
}

SerialDateTime::Split SerialDateTime::split() const
{
    // trunc goes toward zero, so -1.25 yields day -1 and fraction 0.25, the reverse of fromParts.
    const double whole = std::trunc(m_days);
    const double fraction = std::fabs(m_days - whole);
    auto dayNumber = static_cast<qint64>(whole);
    auto seconds = static_cast<qint64>(std::llround(fraction * kSecondsPerDay));
    // Rounding can reach a whole day, e.g. a fraction of 0.999999999 rounds to 86400 seconds,
    // which moves to the next day in the direction of the sign.
    if (seconds >= kSecondsPerDay) {
        seconds -= kSecondsPerDay;
        dayNumber += m_days >= 0 ? 1 : -1;
    }
    return {dayNumber, static_cast<int>(seconds)};
}

QDate SerialDateTime::date() const
{
    return QDate::fromJulianDay(epochJulianDay() + split().dayNumber);
}

QTime SerialDateTime::time() const
{
    return QTime::fromMSecsSinceStartOfDay(split().seconds * 1000);
}

int SerialDateTime::secondsOfDay() const
{
    return split().seconds;
}

bool SerialDateTime::hasZeroDatePart() const
{
    return split().dayNumber == 0;
}

QDateTime SerialDateTime::toDateTime() const
{
    return QDateTime(date(), time());
}

QString SerialDateTime::toText() const
{
    const Split parts = split();
    const QString timeText = time().toString(QStringLiteral("HH:mm:ss"));
    // The unset value 0 takes this path and reads "00:00:00".
    if (parts.dayNumber == 0)
        return timeText;
    const QString dateText = date().toString(QStringLiteral("dd/MM/yyyy"));
    if (parts.seconds == 0)
        return dateText;
    return dateText + QLatin1Char(' ') + timeText;
}

std::optional<SerialDateTime> SerialDateTime::parse(QStringView text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^(?:(\d{1,2})/(\d{1,2})/(\d{4}))?\s*(?:(\d{1,2}):(\d{2})(?::(\d{2}))?)?$)"));
    const QString trimmed = text.trimmed().toString();
    const auto match = form.match(trimmed);
    // Every part of the pattern is optional, so it also matches the empty text, which is refused
    // separately.
    if (!match.hasMatch() || trimmed.isEmpty())
        return std::nullopt;
    const bool hasDate = match.hasCaptured(1);
    const bool hasTime = match.hasCaptured(4);
    // Because \s* can match nothing, "01/02/202610:00" would otherwise pass as a date and a time.
    if (hasDate && hasTime && !trimmed.contains(QLatin1Char(' ')))
        return std::nullopt;

    QDate date(1899, 12, 30);
    if (hasDate) {
        // Captures come day, month, year, and QDate takes year, month, day; "31/02/2026" is
        // refused as invalid.
        date = QDate(match.capturedView(3).toInt(), match.capturedView(2).toInt(),
                     match.capturedView(1).toInt());
        if (!date.isValid())
            return std::nullopt;
    }
    QTime time(0, 0);
    if (hasTime) {
        const int seconds = match.hasCaptured(6) ? match.capturedView(6).toInt() : 0;
        // QTime refuses an hour of 24 or more and minutes or seconds of 60 or more.
        time = QTime(match.capturedView(4).toInt(), match.capturedView(5).toInt(), seconds);
        if (!time.isValid())
            return std::nullopt;
    }
    return fromParts(date, time);
}

} // namespace mirtavel
