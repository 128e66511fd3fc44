/*
 * Shows the shutdown countdown as a progress line and lets a typed line, SIGINT or SIGTERM cancel
 * it. showCountdown keeps CancelSignals alive for its whole length and prints the captions. It
 * then alternates waitOneTick and countdown.tick until the countdown ends or is cancelled. A
 * signal caught meanwhile is handed on to StopSignals when the countdown is over, so the run still
 * stops.
 */
#include "cli/terminal/TerminalShutdownPrompt.h"

#include "cli/terminal/StopSignals.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace mirtavel::cli {

namespace {

// Written by the handler and read in waitOneTick; the volatile sig_atomic_t type keeps the
// handler's write visible to the loop.
volatile std::sig_atomic_t g_cancelSignal = 0;

extern "C" void onCancelSignal(int signalNumber)
{
    g_cancelSignal = signalNumber;
}

// Ctrl+C and SIGTERM cancel the countdown instead of ending the program while
// it lasts; the former handlers come back afterwards, and the program is then
// asked to stop as the signal meant. A stop asked for before cancels at once.
class CancelSignals
{
public:
    CancelSignals()
    {
        // SIGTERM stands in for a stop already asked for, so the first tick cancels at once.
        g_cancelSignal = StopSignals::requested() ? SIGTERM : 0;
        struct sigaction action = {};
        action.sa_handler = onCancelSignal;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART is set, so a signal breaks poll with EINTR and waitOneTick then finds the
        // flag.
        sigaction(SIGINT, &action, &m_savedInt);
        sigaction(SIGTERM, &action, &m_savedTerm);
    }
    ~CancelSignals()
    {
        sigaction(SIGINT, &m_savedInt, nullptr);
        sigaction(SIGTERM, &m_savedTerm, nullptr);
        // The former handlers are restored first, then the caught signal becomes a stop request
        // for the rest of the program.
        if (g_cancelSignal)
            StopSignals::request(g_cancelSignal);
    }
    CancelSignals(const CancelSignals&) = delete;
    CancelSignals& operator=(const CancelSignals&) = delete;

private:
    struct sigaction m_savedInt = {};
    struct sigaction m_savedTerm = {};
};

QString withoutAccelerator(QString text)
{
    // "&Cancel" becomes "Cancel".
    return text.remove(QLatin1Char('&'));
}

} // namespace

TerminalShutdownPrompt::TerminalShutdownPrompt(QTextStream& out, bool outputIsTerminal, int inputFd,
                                               int tickMs)
    : m_out(out), m_outputIsTerminal(outputIsTerminal), m_inputFd(inputFd), m_tickMs(tickMs)
{}

TerminalShutdownPrompt::Wait TerminalShutdownPrompt::waitOneTick()
{
    // The deadline is fixed once, so retries after EINTR, or reads without a newline, only use
    // what is left of the tick.
    const QDeadlineTimer deadline(m_tickMs);
    while (true) {
        if (g_cancelSignal)
            return Wait::Cancelled;
        const int remaining = static_cast<int>(deadline.remainingTime());
        pollfd input{m_inputFd, POLLIN, 0};
        // With no input left, nfds is 0 and poll just waits out the rest of the tick.
        const int ready = ::poll(&input, m_inputFd >= 0 ? 1 : 0, remaining);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return Wait::Elapsed;
        char buffer[256];
        const ssize_t got = ::read(m_inputFd, buffer, sizeof buffer);
        // At the end of input, poll keeps reporting the descriptor readable while read returns 0,
        // so the descriptor is dropped to avoid spinning.
        if (got <= 0) {
            m_inputFd = -1; // input ended: only the signals can cancel now
            continue;
        }
        // Only a newline cancels; other typed bytes are read and ignored.
        if (std::find(buffer, buffer + got, '\n') != buffer + got)
            return Wait::Cancelled;
    }
}

void TerminalShutdownPrompt::showProgress(const ShutdownCountdown& countdown)
{
    const int done = countdown.progress();
    // The bar is kSeconds characters wide: one '#' for each second gone and '.' for the rest.
    const QString bar = QString(done, QLatin1Char('#')) +
                        QString(ShutdownCountdown::kSeconds - done, QLatin1Char('.'));
    // secondsLeft is right-aligned in two places, so 5 shows as " 5".
    const QString line = QStringLiteral("[%1] %2 s").arg(bar).arg(countdown.secondsLeft(), 2);
    // On a terminal, '\r' redraws the same line; elsewhere each tick gets a line of its own.
    if (m_outputIsTerminal)
        m_out << '\r' << line << Qt::flush;
    else
        m_out << line << Qt::endl;
}

void TerminalShutdownPrompt::showCountdown(ShutdownCountdown& countdown)
{
    const CancelSignals signalsCancel;
    m_out << ShutdownCountdown::caption() << '\n'
          << ShutdownCountdown::label() << '\n'
          << "(Enter, Ctrl+C: " << withoutAccelerator(ShutdownCountdown::cancelText()) << ")\n";
    showProgress(countdown);
    while (!countdown.ended()) {
        if (waitOneTick() == Wait::Cancelled) {
            countdown.cancel();
            break;
        }
        // A new line is drawn only when tick() returns true.
        if (countdown.tick())
            showProgress(countdown);
    }
    // Ends the line that '\r' kept reusing, so later output starts on a fresh line.
    if (m_outputIsTerminal)
        m_out << '\n';
    m_out << Qt::flush;
}

} // namespace mirtavel::cli
