/*
 * Hides the current local date-time behind a virtual now(), so code can use the real clock, or a
 * fixed moment that tests set or move on in whole seconds.
 */
#pragma once

#include <QDateTime>

namespace mirtavel {

// Source of the current local date-time; tests pass a FixedClock.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

class FixedClock final : public Clock
{
public:
    explicit FixedClock(QDateTime moment) : m_moment(std::move(moment)) {}
    QDateTime now() const override { return m_moment; }
    void set(QDateTime moment) { m_moment = std::move(moment); }
    // addSecs also takes negative counts, so this can move the clock back.
    void advanceSeconds(qint64 seconds) { m_moment = m_moment.addSecs(seconds); }

private:
    QDateTime m_moment;
};

} // namespace mirtavel
