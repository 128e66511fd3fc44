/*
 * Ends the process by force when it keeps running too long after being told to quit. The
 * constructor stores the bound and the message and installs a SIGALRM handler. arm, called with
 * the signal that asked for the quit, starts the alarm once. On expiry the handler writes the
 * message and dies by that same signal. The destructor cancels the alarm and restores the default
 * handler.
 */
#include "core/platform/QuitDeadline.h"

#include <QtGlobal>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace mirtavel {

namespace {

// What the handlers share; plain values a signal handler may read.
std::atomic<unsigned> g_boundSeconds{0};
// 0 means not armed; otherwise it holds the signal that asked for the quit.
std::atomic<int> g_signal{0};
char g_message[96] = {};
std::atomic<int> g_messageLength{0};

// Lock-free atomics are required because the signal handler reads them.
static_assert(std::atomic<unsigned>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

extern "C" void onDeadline(int)
{
    const int signalNumber = g_signal.load();
    [[maybe_unused]] const ssize_t written =
        ::write(STDERR_FILENO, g_message, g_messageLength.load());
    // The default action is restored before the signal is raised again, so the process ends by
    // that signal and the parent sees it.
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signalNumber, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signalNumber);
    ::_exit(128 + signalNumber); // a signal whose default is not to end the process
}

} // namespace

QuitDeadline::QuitDeadline(std::chrono::seconds bound)
{
    Q_ASSERT(g_boundSeconds.load() == 0); // one at a time
    const int length = std::snprintf(
        g_message, sizeof g_message, "%s: did not end within %lld s of being told; ending now\n",
        program_invocation_short_name, static_cast<long long>(bound.count()));
    // snprintf returns the length the text would have, which can exceed the buffer or be negative,
    // so it is clamped to what was written.
    g_messageLength = qBound(0, length, int(sizeof g_message) - 1);
    struct sigaction action = {};
    action.sa_handler = onDeadline;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    g_signal = 0;
    // The bound is stored last, after the handler is installed; arm does nothing while it is 0.
    g_boundSeconds = static_cast<unsigned>(bound.count());
}

QuitDeadline::~QuitDeadline()
{
    // Zeroing the bound first makes an arm called meanwhile do nothing.
    g_boundSeconds = 0;
    ::alarm(0);
    std::signal(SIGALRM, SIG_DFL);
    g_signal = 0;
}

void QuitDeadline::arm(int signalNumber)
{
    const unsigned bound = g_boundSeconds.load();
    int none = 0;
    // Only the first arm with a bound and a positive signal sets the alarm; later ones fail the
    // exchange and neither restart it nor change the signal.
    if (bound > 0 && signalNumber > 0 && g_signal.compare_exchange_strong(none, signalNumber))
        ::alarm(bound);
}

} // namespace mirtavel
