#include "cli/terminal/TerminalInput.h"

#include "core/platform/SecretMemory.h"

#include <QByteArray>
#include <termios.h>
#include <unistd.h>

namespace mirtavel::cli {

namespace {

// Switches terminal echo off for as long as it lives. Ctrl+C then arrives as a
// character instead of a signal, so the terminal is always given its echo back.
class EchoOff
{
public:
    explicit EchoOff(int fd) : m_fd(fd)
    {
        if (tcgetattr(m_fd, &m_saved) != 0)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ISIG);
        m_active = tcsetattr(m_fd, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff()
    {
        if (m_active)
            tcsetattr(m_fd, TCSAFLUSH, &m_saved);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int m_fd;
    termios m_saved{};
    bool m_active = false;
};

constexpr char kInterrupt = '\x03'; // Ctrl+C without its signal

// One line; nothing at the end of the input, or when `fromTerminal` and Ctrl+C.
std::optional<QByteArray> readLine(int fd, bool fromTerminal)
{
    QByteArray line;
    bool any = false;
    char c = 0;
    while (true) {
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (fromTerminal && c == kInterrupt)
            return std::nullopt;
        any = true;
        if (c == '\n')
            break;
        line += c;
    }
    if (!any)
        return std::nullopt;
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace

bool isTerminal(int fd)
{
    return ::isatty(fd) == 1;
}

std::optional<QString> readSecretLine(QTextStream& err, const QString& prompt)
{
    keepSecretsOutOfDumps();
    std::optional<QByteArray> line;
    if (isTerminal(STDIN_FILENO)) {
        err << prompt << Qt::flush;
        {
            const EchoOff echoOff(STDIN_FILENO);
            line = readLine(STDIN_FILENO, true);
        }
        err << Qt::endl;
    } else {
        line = readLine(STDIN_FILENO, false);
    }
    if (!line)
        return std::nullopt;
    return QString::fromLocal8Bit(*line);
}

} // namespace mirtavel::cli
