/*
 * Catches SIGINT and SIGTERM into a process-wide flag and a self-pipe. This lets requested() be
 * polled, and lets wait() sleep on the pipe yet end as soon as a signal comes. Both globals are
 * shared by every instance. The destructor sets the default handlers back and closes the pipe.
 */
#include "cli/terminal/StopSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace mirtavel::cli {

namespace {

std::atomic<bool> g_stop{false};
int g_wakeFds[2] = {-1, -1};

extern "C" void onStopSignal(int signalNumber)
{
    g_stop.store(true);
    // errno is saved around the calls below, so the interrupted code finds its own value
    // afterwards.
    const int saved = errno;
    QuitDeadline::arm(signalNumber);
    if (g_wakeFds[1] >= 0) {
        const char byte = 1;
        // The pipe is non-blocking, so when it is full the byte is dropped instead of blocking the
        // handler; a full pipe already wakes poll.
        [[maybe_unused]] const auto written = ::write(g_wakeFds[1], &byte, 1);
    }
    errno = saved;
}

} // namespace

StopSignals::StopSignals(std::chrono::seconds quitBound) : m_deadline(quitBound)
{
    // Without a pipe, wait() falls back to sleep and sees a stop only once the sleep returns.
    if (::pipe2(g_wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        g_wakeFds[0] = g_wakeFds[1] = -1;
    struct sigaction action
    {
    };
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls that allow it resume after the handler instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

StopSignals::~StopSignals()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    for (int& fd : g_wakeFds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

bool StopSignals::requested()
{
    return g_stop.load();
}

void StopSignals::request(int signalNumber)
{
    // Runs the handler body directly, so a stop asked for elsewhere also wakes wait() and arms the
    // deadline.
    onStopSignal(signalNumber);
}

bool StopSignals::wait(int seconds) const
{
    if (requested())
        return false;
    if (g_wakeFds[0] < 0) {
        ::sleep(static_cast<unsigned>(seconds));
        return !requested();
    }
    pollfd wake{g_wakeFds[0], POLLIN, 0};
    int result;
    do {
        // After an interrupted poll it retries only while no stop was asked for.
        result = ::poll(&wake, 1, seconds * 1000);
    } while (result < 0 && errno == EINTR && !requested());
    return !requested();
}

} // namespace mirtavel::cli
