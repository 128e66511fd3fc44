/*
 * Lets the worker thread block on a countdown shown on the UI thread. showCountdown posts present
 * to this object's thread with a shared Request and then waits on its condition variable. The
 * window's ended signal copies the countdown back and marks the request Done. Sharing the Request
 * keeps it alive for whichever side is still holding it.
 */
#include "gui/runtime/WindowShutdownPrompt.h"

#include "gui/runtime/ShutdownWindow.h"
#include "gui/widgets/OwnerThread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace mirtavel::gui {

struct WindowShutdownPrompt::Request
{
    enum class State
    {
        Waiting, // not on screen yet
        Shown,
        Done
    };
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Waiting;
    ShutdownCountdown countdown;
};

WindowShutdownPrompt::WindowShutdownPrompt(TickerFactory tickers,
                                           std::function<bool()> stopRequested, QObject* parent)
    : QObject(parent), m_tickers(std::move(tickers)), m_stopRequested(std::move(stopRequested))
{}

WindowShutdownPrompt::~WindowShutdownPrompt()
{
    // reject emits ended, whose handler marks the request Done, so a worker still waiting on this
    // window is released with the countdown cancelled.
    cancelShown();
}

void WindowShutdownPrompt::showCountdown(ShutdownCountdown& countdown)
{
    // Waiting here on the window's own thread would wait for ever.
    Q_ASSERT(!onOwnerThread(this));
    auto request = std::make_shared<Request>();
    // The worker's copy goes into the request, and the caller's countdown is updated only once it
    // is Done.
    request->countdown = countdown;
    QMetaObject::invokeMethod(
        this, [this, request] { present(request); }, Qt::QueuedConnection);

    std::unique_lock lock(request->mutex);
    while (request->state != Request::State::Done) {
        // wait_for rather than wait: if present never runs, the loop still wakes every 100 ms to
        // check for a stop.
        request->changed.wait_for(lock, std::chrono::milliseconds(100));
        // The window never came up (the program is ending): no shutdown.
        if (request->state == Request::State::Waiting && m_stopRequested()) {
            request->countdown.cancel();
            // present then finds the state is not Waiting and shows nothing.
            request->state = Request::State::Done;
        }
    }
    countdown = request->countdown;
}

void WindowShutdownPrompt::present(const std::shared_ptr<Request>& request)
{
    Q_ASSERT(onOwnerThread(this));
    {
        // Checking and changing the state under the lock keeps present and the worker's cancel
        // from both acting.
        std::lock_guard lock(request->mutex);
        if (request->state != Request::State::Waiting)
            return;
        request->state = Request::State::Shown;
    }
    auto* window = new ShutdownWindow(m_tickers(1000));
    // The window deletes itself after closing. m_window is a QPointer, so it then reads null and
    // cancelShown does nothing.
    connect(window, &QDialog::finished, window, &QObject::deleteLater);
    m_window = window;
    connect(window, &ShutdownWindow::ended, this, [window, request] {
        std::lock_guard lock(request->mutex);
        request->countdown = window->countdown();
        request->state = Request::State::Done;
        request->changed.notify_all();
    });
    window->show();
    window->raise();
    window->activateWindow();
    emit windowShown(window);
    // A stop asked for between the posting and this point closes the window at once.
    if (m_stopRequested())
        cancelShown();
}

void WindowShutdownPrompt::cancelShown()
{
    Q_ASSERT(onOwnerThread(this));
    if (m_window)
        m_window->reject();
}

} // namespace mirtavel::gui
