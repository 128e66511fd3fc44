#pragma once

#include "core/engines/copy/FileCopy.h"
#include "core/platform/ThreadOwner.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace mirtavel {

// Copies files on worker threads while the walk goes on, and hands each result
// back on the walking thread in the order the files were given: what a run
// logs and counts is the same as when one thread copies them all. With no
// worker, each copy is made and handed back at once. The walking thread is the
// one that makes it; each worker has a copier of its own.
class OrderedCopies
{
public:
    // What a worker does with its own copier: copies some files, keeping
    // their results where its Then finds them.
    using Work = std::function<void(FileCopier&)>;
    // Told in its turn, on the walking thread, once the work is over; what
    // the work left undone (no worker took it, or it threw) is then the
    // walking thread's to do.
    using Then = std::function<void()>;

    // `workers` threads (fewer when the system lets fewer start), each with a
    // copier that `setUp` prepares, and `spare` more when asked for.
    OrderedCopies(int workers, const std::function<void(FileCopier&)>& setUp, int spare = 0);
    ~OrderedCopies();
    OrderedCopies(const OrderedCopies&) = delete;
    OrderedCopies& operator=(const OrderedCopies&) = delete;

    int workers() const { return static_cast<int>(m_threads.size()); }
    // Starts the spare workers (once, and only beside others): copies that
    // replace earlier ones mostly wait for the disk (the old copy's blocks are
    // freed, the new one is written out as it takes its name), and more of
    // them at a time keep the processor busy meanwhile.
    void startSpareWorkers();

    // Queues work on `files` files. At most a bounded number of files wait:
    // beyond, it first hands back results in their turn.
    void add(Work work, Then then, int files);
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
        int files = 1;
        bool taken = false;   // a worker has it, or none ever will
        bool running = false; // a worker copies it now
        bool done = false;
    };

    void startWorkers(int count);
    void workerLoop(FileCopier& copier);
    // Queues `item`, first handing back results while too many files wait.
    void queue(std::shared_ptr<Item> item);
    // Hands back the first item when it is done; false when it is not.
    bool handBackFirst(std::unique_lock<std::mutex>& lock, bool wait);

    std::mutex m_mutex;
    std::condition_variable m_workAdded;
    std::condition_variable m_workDone;
    std::deque<std::shared_ptr<Item>> m_items; // in their order
    std::size_t m_nextUntaken = 0;             // index into m_items of the next work to take
    int m_queuedFiles = 0;                     // of the items in m_items
    bool m_closing = false;
    ThreadOwner m_walker{ThreadOwner::Bind::Now};
    std::function<void(FileCopier&)> m_setUp;
    int m_spare = 0; // workers not yet started
    std::vector<std::unique_ptr<FileCopier>> m_copiers;
    std::vector<std::thread> m_threads;
};

// The worker threads a copy uses: `wanted` when above 0, else as many as the
// machine has cores (at most 4); 0 means the walking thread copies alone.
int copyWorkers(int wanted);
// The spare workers it may add, up to 8 workers in all; none when `wanted`
// says how many.
int spareCopyWorkers(int wanted);

} // namespace mirtavel
