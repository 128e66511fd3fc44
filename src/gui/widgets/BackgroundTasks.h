#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>

namespace mirtavel::gui {

// Work a window hands to a thread of its own: a test e-mail, a log being read.
// The program keeps one for as long as it runs, so a window may close while its
// work goes on; on quit every task is asked to stop and is waited for, within a
// bound. A task owns, or shares, everything it uses: it may outlive the window
// that started it, and one left running at quit outlives its owner too. Used on
// the thread it lives on; the work runs on threads of its own.
class BackgroundTasks final : public QObject
{
public:
    using Work = std::function<void(std::stop_token)>;
    using Done = std::function<void()>;

    // Long enough for a task that watches its stop token; a quit never waits
    // for a server's own timeout.
    static constexpr std::chrono::milliseconds kQuitBound{3000};

    explicit BackgroundTasks(std::chrono::milliseconds quitBound = kQuitBound);
    // Finishes within the quit bound. A task still running after it is left to
    // the end of the process and never calls back.
    ~BackgroundTasks() override;
    BackgroundTasks(const BackgroundTasks&) = delete;
    BackgroundTasks& operator=(const BackgroundTasks&) = delete;

    // Runs `work` on a new thread; once it has returned, `done` runs on this
    // object's thread if `context` still exists then. False, with nothing
    // started, when no thread could be.
    bool start(QObject* context, Work work, Done done);

    // Asks every task to stop and waits until all have ended or `bound` has
    // passed; true when none is left running.
    bool finish(std::chrono::milliseconds bound);

    int running() const;

private:
    struct Shared;
    struct Callback
    {
        QPointer<QObject> context;
        Done done;
    };

    void reap(std::uint64_t id);

    std::shared_ptr<Shared> m_shared;
    std::map<std::uint64_t, Callback> m_callbacks;
    std::chrono::milliseconds m_quitBound;
};

} // namespace mirtavel::gui
