#include "core/engines/copy/OrderedCopies.h"

#include <QtGlobal>
#include <algorithm>
#include <system_error>
#include <utility>

namespace mirtavel {

namespace {

// Files queued ahead of the walk: enough to keep the workers busy, few
// enough that a stop, which lets them end, comes soon (at most 128 MiB of them).
constexpr int kQueued = 128;
constexpr int kMostWorkers = 4;
// With the spare ones: copies that replace earlier ones wait on the disk, so
// more of them at a time than there are cores go faster (measured on 2 cores:
// 8 workers re-copy a tree 15-25 % faster than 4, 16 no faster than 8).
constexpr int kMostWithSpares = 8;

} // namespace

int copyWorkers(int wanted)
{
    if (wanted > 0)
        return wanted == 1 ? 0 : wanted;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return cores <= 1 ? 0 : std::min(cores, kMostWorkers);
}

int spareCopyWorkers(int wanted)
{
    const int workers = copyWorkers(wanted);
    return wanted > 0 || workers == 0 ? 0 : std::max(kMostWithSpares - workers, 0);
}

OrderedCopies::OrderedCopies(int workers, const std::function<void(FileCopier&)>& setUp, int spare)
    : m_setUp(setUp), m_spare(spare)
{
    startWorkers(workers);
}

void OrderedCopies::startWorkers(int count)
{
    for (int i = 0; i < count; ++i) {
        auto copier = std::make_unique<FileCopier>();
        m_setUp(*copier);
        FileCopier& own = *copier;
        try {
            m_threads.emplace_back([this, &own] { workerLoop(own); });
        } catch (const std::system_error&) {
            return; // under a process limit: those that started do the work
        }
        m_copiers.push_back(std::move(copier));
    }
}

void OrderedCopies::startSpareWorkers()
{
    Q_ASSERT(m_walker.isCurrent());
    if (m_threads.empty())
        return;
    startWorkers(std::exchange(m_spare, 0));
}

OrderedCopies::~OrderedCopies()
{
    abandon();
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_workAdded.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void OrderedCopies::workerLoop(FileCopier& copier)
{
    Q_ASSERT(!m_walker.isCurrent());
    std::unique_lock lock(m_mutex);
    for (;;) {
        while (m_nextUntaken < m_items.size() && m_items[m_nextUntaken]->taken)
            ++m_nextUntaken;
        if (m_nextUntaken == m_items.size()) {
            if (m_closing)
                return;
            m_workAdded.wait(lock);
            continue;
        }
        const std::shared_ptr<Item> item = m_items[m_nextUntaken++];
        item->taken = true;
        item->running = true;
        lock.unlock();
        try {
            item->work(copier);
        } catch (...) {
            // What it left undone, the walking thread does, and meets the fault itself.
        }
        lock.lock();
        item->done = true;
        item->running = false;
        m_workDone.notify_all();
    }
}

void OrderedCopies::add(Work work, Then then, int files)
{
    Q_ASSERT(m_walker.isCurrent());
    if (m_threads.empty()) {
        // No worker: the work is the walking thread's.
        then();
        return;
    }
    auto item = std::make_shared<Item>();
    item->work = std::move(work);
    item->then = std::move(then);
    item->files = files;
    queue(std::move(item));
    m_workAdded.notify_one();
    handBackReady();
}

void OrderedCopies::add(const std::function<void()>& step)
{
    Q_ASSERT(m_walker.isCurrent());
    if (m_threads.empty()) {
        step();
        return;
    }
    auto item = std::make_shared<Item>();
    item->then = step;
    item->taken = true;
    item->done = true;
    queue(std::move(item));
    handBackReady();
}

void OrderedCopies::queue(std::shared_ptr<Item> item)
{
    std::unique_lock lock(m_mutex);
    while (m_queuedFiles >= kQueued && handBackFirst(lock, true)) {
    }
    m_queuedFiles += item->files;
    m_items.push_back(std::move(item));
}

bool OrderedCopies::handBackFirst(std::unique_lock<std::mutex>& lock, bool wait)
{
    if (m_items.empty())
        return false;
    if (wait)
        m_workDone.wait(lock, [this] { return m_items.front()->done; });
    if (!m_items.front()->done)
        return false;
    const std::shared_ptr<Item> item = std::move(m_items.front());
    m_items.pop_front();
    m_queuedFiles -= item->files;
    if (m_nextUntaken > 0)
        --m_nextUntaken;
    // The result is handed back without the lock: it may log, or copy a large file.
    lock.unlock();
    item->then();
    lock.lock();
    return true;
}

void OrderedCopies::handBackReady()
{
    Q_ASSERT(m_walker.isCurrent());
    std::unique_lock lock(m_mutex);
    while (handBackFirst(lock, false)) {
    }
}

void OrderedCopies::finish()
{
    Q_ASSERT(m_walker.isCurrent());
    std::unique_lock lock(m_mutex);
    while (handBackFirst(lock, true)) {
    }
}

void OrderedCopies::abandon()
{
    Q_ASSERT(m_walker.isCurrent());
    std::unique_lock lock(m_mutex);
    for (const std::shared_ptr<Item>& item : m_items)
        item->taken = true;
    m_workDone.wait(lock, [this] {
        return std::none_of(m_items.begin(), m_items.end(),
                            [](const std::shared_ptr<Item>& item) { return item->running; });
    });
    m_items.clear();
    m_nextUntaken = 0;
    m_queuedFiles = 0;
}

} // namespace mirtavel
