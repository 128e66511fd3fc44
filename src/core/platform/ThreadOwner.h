#pragma once

#include <atomic>
#include <thread>

namespace mirtavel {

// The one thread an object is used from: the thread that made it, or (made
// unbound) the first that asks. Objects assert it in the calls that rely on it.
class ThreadOwner
{
public:
    enum class Bind
    {
        Now,         // the thread making it
        OnFirstCall, // the first thread that calls isCurrent()
    };

    explicit ThreadOwner(Bind bind = Bind::OnFirstCall)
    {
        if (bind == Bind::Now)
            m_owner = std::this_thread::get_id();
    }

    // Whether the calling thread is the owner.
    bool isCurrent()
    {
        std::thread::id expected{};
        const std::thread::id self = std::this_thread::get_id();
        return m_owner.compare_exchange_strong(expected, self) || expected == self;
    }

private:
    std::atomic<std::thread::id> m_owner{};
};

} // namespace mirtavel
