#pragma once

#include "gui/widgets/Ticker.h"

#include <QPointer>
#include <vector>

// A ticker that a test fires by hand; it ticks only while started, as a timer.
class ManualTicker final : public mirtavel::gui::Ticker
{
public:
    explicit ManualTicker(int intervalMs) : m_interval(intervalMs) {}
    void start() override { m_running = true; }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }
    int intervalMs() const override { return m_interval; }

    // One tick, when running; true when it ticked.
    bool fire()
    {
        if (!m_running)
            return false;
        emit ticked();
        return true;
    }

private:
    int m_interval;
    bool m_running = false;
};

// Makes manual tickers and keeps track of them, newest last.
class ManualTickers
{
public:
    mirtavel::gui::TickerFactory factory()
    {
        return [this](int intervalMs) {
            auto ticker = std::make_unique<ManualTicker>(intervalMs);
            m_made.emplace_back(ticker.get());
            return ticker;
        };
    }

    // The newest living ticker of this interval, or nullptr.
    ManualTicker* last(int intervalMs) const
    {
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) {
            if (*it && (*it)->intervalMs() == intervalMs)
                return *it;
        }
        return nullptr;
    }

private:
    std::vector<QPointer<ManualTicker>> m_made;
};
