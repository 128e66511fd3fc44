#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace mirtavel::gui {

// A repeating timer behind a seam: windows and the scheduler count on it, and
// tests fire it by hand instead of waiting.
class Ticker : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    virtual int intervalMs() const = 0;

signals:
    void ticked();
};

// A Qt timer.
class TimerTicker final : public Ticker
{
    Q_OBJECT
public:
    explicit TimerTicker(int intervalMs, QObject* parent = nullptr);
    void start() override { m_timer.start(); }
    void stop() override { m_timer.stop(); }
    bool isRunning() const override { return m_timer.isActive(); }
    int intervalMs() const override { return m_timer.interval(); }

private:
    QTimer m_timer;
};

// Makes the tickers of a window or of the scheduler, given their interval.
using TickerFactory = std::function<std::unique_ptr<Ticker>(int intervalMs)>;

// Real timers.
TickerFactory timerTickers();

} // namespace mirtavel::gui
