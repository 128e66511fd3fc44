#pragma once

#include "core/alerts/ShutdownCountdown.h"
#include "gui/runtime/ShutdownWindow.h"
#include "gui/widgets/Ticker.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace mirtavel::gui {

// The shutdown countdown of a run: the worker thread asks, the countdown
// window (FrmWillShut) is shown on the UI thread, and the worker waits for
// its answer. A stop asked for before the window is up cancels it.
class WindowShutdownPrompt final : public QObject, public ShutdownPrompt
{
    Q_OBJECT
public:
    WindowShutdownPrompt(TickerFactory tickers, std::function<bool()> stopRequested,
                         QObject* parent = nullptr);
    ~WindowShutdownPrompt() override;

    // Worker thread: returns when the countdown has ended.
    void showCountdown(ShutdownCountdown& countdown) override;

    // UI thread: cancels the countdown on screen, if any.
    void cancelShown();
    ShutdownWindow* shownWindow() const { return m_window; }

signals:
    // UI thread: a countdown window is up.
    void windowShown(mirtavel::gui::ShutdownWindow* window);

private:
    struct Request;
    void present(const std::shared_ptr<Request>& request);

    TickerFactory m_tickers;
    std::function<bool()> m_stopRequested;
    QPointer<ShutdownWindow> m_window;
};

} // namespace mirtavel::gui
