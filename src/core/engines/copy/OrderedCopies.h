#pragma once

#include "core/engines/copy/FileCopy.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace mirtavel {

// Copies files on worker threads while the walk goes on, and hands each result
// back on the walking thread in the order the files were given: what a run
// logs and counts is the same as when one thread copies them all. With no
// worker, each copy is made and handed back at once.
class OrderedCopies
{
public:
    // What a worker does with its own copier; nothing when the work belongs
    // to the walking thread after all (a large file, whose progress is told).
    using Work = std::function<std::optional<FileCopyResult>(FileCopier&)>;
    // Told a copy's result in its turn, on the walking thread; nothing when
    // the work was handed back.
    using Then = std::function<void(std::optional<FileCopyResult>)>;

    // `workers` threads (fewer when the system lets fewer start), each with a
    // copier that `setUp` prepares.
    OrderedCopies(int workers, const std::function<void(FileCopier&)>& setUp);
    ~OrderedCopies();
    OrderedCopies(const OrderedCopies&) = delete;
    OrderedCopies& operator=(const OrderedCopies&) = delete;

    int workers() const { return static_cast<int>(m_threads.size()); }

    // Queues a copy. At most a bounded number wait: beyond, it first hands back
    // results in their turn.
    void add(Work work, Then then);
    // Queues a step of the walking thread alone, taken in its turn.
    void add(const std::function<void()>& step);
    // Hands back every result whose turn has come, without waiting.
    void handBackReady();
    // Waits for every queued copy and hands back all results.
    void finish();
    // Drops the copies not yet begun and waits for those in hand, handing
    // nothing back (the destination failed, or a stop was asked).
    void abandon();

private:
    struct Item
    {
        Work work; // empty for a step of the walking thread
        Then then;
        std::optional<FileCopyResult> result;
        bool taken = false;   // a worker has it, or none ever will
        bool running = false; // a worker copies it now
        bool done = false;
    };

    void workerLoop(FileCopier& copier);
    // Hands back the first item when it is done; false when it is not.
    bool handBackFirst(std::unique_lock<std::mutex>& lock, bool wait);

    std::mutex m_mutex;
    std::condition_variable m_workAdded;
    std::condition_variable m_workDone;
    std::deque<std::shared_ptr<Item>> m_items; // in their order
    std::size_t m_nextUntaken = 0;             // index into m_items of the next work to take
    bool m_closing = false;
    std::vector<std::unique_ptr<FileCopier>> m_copiers;
    std::vector<std::thread> m_threads;
};

// The worker threads a copy uses: `wanted` when above 0, else as many as the
// machine has cores (at most 4); 0 means the walking thread copies alone.
int copyWorkers(int wanted);

} // namespace mirtavel
