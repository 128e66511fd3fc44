#pragma once

#include "core/platform/QuitDeadline.h"

namespace mirtavel::cli {

// SIGINT and SIGTERM ask the program to stop; long work polls for it between
// files, and waits end early when it comes. The handlers only set a flag, wake
// a pipe and arm the quit deadline, so nothing is cut off in the middle of a
// write unless the stop takes longer than the deadline.
class StopSignals
{
public:
    explicit StopSignals(std::chrono::seconds quitBound = QuitDeadline::kBound);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    static bool requested();
    // Records a stop asked for by other means (a signal caught elsewhere).
    static void request(int signalNumber);
    // Waits up to `seconds`; false when a stop was asked for meanwhile.
    bool wait(int seconds) const;

private:
    QuitDeadline m_deadline;
};

} // namespace mirtavel::cli
