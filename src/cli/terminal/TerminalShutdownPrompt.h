#pragma once

#include "core/alerts/ShutdownCountdown.h"

#include <QTextStream>

namespace mirtavel::cli {

// The shutdown countdown on a terminal: a progress line that counts down,
// cancelled by Enter or Ctrl+C. When standard input is not a terminal, a line
// read from it cancels too, and SIGINT or SIGTERM still do; the end of the
// input does not. Without a cancel the countdown runs out and the shutdown
// goes ahead, as the job asked.
class TerminalShutdownPrompt final : public ShutdownPrompt
{
public:
    // `inputFd` is read for the cancelling line; `tickMs` is the length of a second.
    TerminalShutdownPrompt(QTextStream& out, bool outputIsTerminal, int inputFd = 0,
                           int tickMs = 1000);
    void showCountdown(ShutdownCountdown& countdown) override;

private:
    enum class Wait
    {
        Elapsed,
        Cancelled
    };
    Wait waitOneTick();
    void showProgress(const ShutdownCountdown& countdown);

    QTextStream& m_out;
    bool m_outputIsTerminal;
    int m_inputFd;
    int m_tickMs;
};

} // namespace mirtavel::cli
