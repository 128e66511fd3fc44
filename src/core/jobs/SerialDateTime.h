#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>
#include <optional>

namespace mirtavel {

// A local date-time as a count of days since 30 December 1899, the time of day
// being the fraction. Zero means unset. Conversions are exact to the second.
class SerialDateTime
{
public:
    constexpr SerialDateTime() = default;
    constexpr explicit SerialDateTime(double days) : m_days(days) {}

    static SerialDateTime fromParts(const QDate& date, const QTime& time);
    static SerialDateTime fromDateTime(const QDateTime& moment);
    // A time of day with a zero date part.
    static SerialDateTime fromTimeOfDay(const QTime& time);

    constexpr double days() const { return m_days; }
    constexpr bool isUnset() const { return m_days == 0.0; }

    QDate date() const;
    QTime time() const;
    int secondsOfDay() const;
    bool hasZeroDatePart() const;
    QDateTime toDateTime() const;

    // The general date form: "dd/mm/yyyy hh:mm:ss", the date alone at midnight,
    // the time alone when the date part is zero.
    QString toText() const;
    // The written forms and a time without seconds; nothing else.
    static std::optional<SerialDateTime> parse(QStringView text);

    friend bool operator==(const SerialDateTime& a, const SerialDateTime& b)
    {
        return a.m_days == b.m_days;
    }

private:
    struct Split
    {
        qint64 dayNumber;
        int seconds;
    };
    Split split() const;

    double m_days = 0.0;
};

} // namespace mirtavel
