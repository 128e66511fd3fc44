#pragma once

#include <chrono>

namespace mirtavel {

// Once the program is told by a signal to end, it ends within a bound even
// when its closing steps hang (a run stuck on a dead network share, a call
// that never returns): past the bound the process ends as the signal would
// have ended it without a handler. One at a time, held by whatever installs
// the program's quit signal handlers; those handlers arm it.
class QuitDeadline
{
public:
    // The longest the program takes to end once told.
    static constexpr std::chrono::seconds kBound{20};

    explicit QuitDeadline(std::chrono::seconds bound = kBound);
    // Disarms it.
    ~QuitDeadline();
    QuitDeadline(const QuitDeadline&) = delete;
    QuitDeadline& operator=(const QuitDeadline&) = delete;

    // Starts the countdown for `signalNumber` the first time it is called;
    // later calls change nothing. Nothing happens while no deadline is held.
    // Safe in a signal handler.
    static void arm(int signalNumber);
};

} // namespace mirtavel
