/*
 * Wraps a QTimer as a Ticker, its timeout re-emitted as ticked, and hands out such timers through
 * a factory.
 */
#include "gui/widgets/Ticker.h"

namespace mirtavel::gui {

TimerTicker::TimerTicker(int intervalMs, QObject* parent) : Ticker(parent)
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &Ticker::ticked);
}

TickerFactory timerTickers()
{
    return [](int intervalMs) { return std::make_unique<TimerTicker>(intervalMs); };
}

} // namespace mirtavel::gui
