/*
 * Runs each task on its own std::jthread, kept under an id in a table that the owner and every
 * thread share through a shared_ptr. A finished thread marks its entry ended under the mutex,
 * queues reap(id) to the owner's thread while an owner exists, and wakes waiters; reap joins every
 * ended thread and runs that task's done callback if its context still lives. finish and the
 * destructor ask every thread to stop and wait on the condition variable within a bound; the
 * destructor then clears the owner and detaches what is still running.
 */
#include "gui/widgets/BackgroundTasks.h"

#include "gui/widgets/OwnerThread.h"

#include <QtDebug>
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace mirtavel::gui {

// What the threads share with their owner. It outlives the owner while a task
// left running at quit still holds it.
struct BackgroundTasks::Shared
{
    struct Task
    {
        std::jthread thread;
        // Set by the task's own thread, under the mutex, as its last step; the thread stays
        // joinable until it is taken out.
        bool ended = false;
    };

    std::mutex mutex;
    std::condition_variable ended;
    BackgroundTasks* owner = nullptr; // null once the owner is gone
    std::map<std::uint64_t, Task> tasks;
    // Advanced for every start, even one whose thread fails, so an id is not handed out twice.
    std::uint64_t nextId = 0;

    bool allEnded() const
    {
        // True for an empty table as well.
        return std::all_of(tasks.begin(), tasks.end(),
                           [](const auto& entry) { return entry.second.ended; });
    }

    // Takes the threads that have ended out of the table, to be joined.
    std::vector<std::jthread> takeEnded()
    {
        std::vector<std::jthread> threads;
        for (auto it = tasks.begin(); it != tasks.end();) {
            if (it->second.ended) {
                threads.push_back(std::move(it->second.thread));
                it = tasks.erase(it);
            } else {
                ++it;
            }
        }
        return threads;
    }
};

namespace {

// Swallows and logs any exception, so the thread still marks its entry ended and its callback is
// still delivered.
void runGuarded(const BackgroundTasks::Work& work, std::stop_token stop)
{
    try {
        work(std::move(stop));
    } catch (const std::exception& e) {
        qWarning("A background task failed: %s", e.what());
    } catch (...) {
        qWarning("A background task failed");
    }
}

} // namespace

BackgroundTasks::BackgroundTasks(std::chrono::milliseconds quitBound)
    : m_shared(std::make_shared<Shared>()), m_quitBound(quitBound)
{
    m_shared->owner = this;
}

BackgroundTasks::~BackgroundTasks()
{
    Q_ASSERT(onOwnerThread(this));
    const bool allEnded = finish(m_quitBound);
    // The owner is cleared under the lock, so a task ending later no longer queues reap to this
    // object.
    std::lock_guard lock(m_shared->mutex);
    m_shared->owner = nullptr;
    if (allEnded)
        return;
    int left = 0;
    for (auto& [id, task] : m_shared->tasks) {
        if (task.thread.joinable()) {
            // Detached so nothing waits for it; the shared table lives on through the thread's own
            // copy of the pointer.
            task.thread.detach();
            ++left;
        }
    }
    qWarning("%d background task(s) did not stop within %lld ms", left,
             static_cast<long long>(m_quitBound.count()));
}

bool BackgroundTasks::start(QObject* context, Work work, Done done)
{
    Q_ASSERT(onOwnerThread(this));
    Q_ASSERT(!context || onOwnerThread(context)); // told on this thread
    std::lock_guard lock(m_shared->mutex);
    const std::uint64_t id = m_shared->nextId++;
    Shared::Task& task = m_shared->tasks[id];
    try {
        // The thread waits for the lock until its entry is complete.
        task.thread =
            std::jthread([shared = m_shared, id, work = std::move(work)](std::stop_token stop) {
                runGuarded(work, std::move(stop));
                std::lock_guard ending(shared->mutex);
                shared->tasks.at(id).ended = true;
                if (BackgroundTasks* owner = shared->owner)
                    QMetaObject::invokeMethod(
                        owner, [owner, id] { owner->reap(id); }, Qt::QueuedConnection);
                shared->ended.notify_all();
            });
    } catch (const std::system_error& e) {
        qWarning("A background task could not start: %s", e.what());
        m_shared->tasks.erase(id);
        return false;
    }
    // Recorded after the thread exists but before any reap can run: reap is queued to this thread,
    // which is still inside start.
    m_callbacks[id] = Callback{context, std::move(done)};
    return true;
}

// Joins every thread that has ended, not only this one, then hands the callback over; a context
// that was null at start, or has since been destroyed, means done never runs.
void BackgroundTasks::reap(std::uint64_t id)
{
    Q_ASSERT(onOwnerThread(this));
    std::vector<std::jthread> ended;
    {
        std::lock_guard lock(m_shared->mutex);
        ended = m_shared->takeEnded();
    }
    // Joined after the lock is released, while an ended thread may still be leaving its locked
    // section.
    for (std::jthread& thread : ended)
        thread.join();
    const auto callback = m_callbacks.find(id);
    if (callback == m_callbacks.end())
        return;
    const Callback taken = std::move(callback->second);
    m_callbacks.erase(callback);
    if (taken.context)
        taken.done();
}

bool BackgroundTasks::finish(std::chrono::milliseconds bound)
{
    Q_ASSERT(onOwnerThread(this));
    std::vector<std::jthread> ended;
    bool allEnded = false;
    {
        std::unique_lock lock(m_shared->mutex);
        for (auto& [id, task] : m_shared->tasks)
            task.thread.request_stop();
        // False when the bound passes first; e.g. with 3000 ms and one task ignoring its stop
        // token, false after about three seconds.
        allEnded = m_shared->ended.wait_for(lock, bound, [this] { return m_shared->allEnded(); });
        // Callbacks are left in place: a reap already queued finds nothing to join but still runs
        // done.
        ended = m_shared->takeEnded();
    }
    for (std::jthread& thread : ended)
        thread.join();
    return allEnded;
}

int BackgroundTasks::running() const
{
    std::lock_guard lock(m_shared->mutex);
    // Tasks that have ended but await reap are not counted.
    return int(std::count_if(m_shared->tasks.begin(), m_shared->tasks.end(),
                             [](const auto& entry) { return !entry.second.ended; }));
}

} // namespace mirtavel::gui
