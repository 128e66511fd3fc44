#pragma once

namespace mirtavel::cli {

// SIGINT and SIGTERM ask the program to stop; long work polls for it between
// files, and waits end early when it comes. The handlers only set a flag and
// wake a pipe, so nothing is cut off in the middle of a write.
class StopSignals
{
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    static bool requested();
    // Records a stop asked for by other means (a signal caught elsewhere).
    static void request();
    // Waits up to `seconds`; false when a stop was asked for meanwhile.
    bool wait(int seconds) const;
};

} // namespace mirtavel::cli
