/*
 * Prints run feedback to the terminal, one line per message, and only when showing is on. It asks
 * a run to stop through yield once a stop signal was recorded.
 */
#include "cli/terminal/TerminalFeedback.h"

#include "cli/terminal/StopSignals.h"
#include "core/text/Texts.h"

#include <unistd.h>

namespace mirtavel::cli {

bool TerminalFeedback::stdoutIsTerminal()
{
    return ::isatty(STDOUT_FILENO) == 1;
}

void TerminalFeedback::line(const QString& text)
{
    if (!m_show)
        return;
    m_out << text << Qt::endl;
}

void TerminalFeedback::ShowStatus(const QString& text)
{
    line(text);
}

void TerminalFeedback::schedulerState(const QString& text)
{
    line(text.isEmpty() ? QStringLiteral("scheduler off") : text);
}

void TerminalFeedback::Trabalhando(bool busy)
{
    // Only the change to idle prints a line; becoming busy prints nothing.
    if (busy)
        return;
    try {
        line(ResText(245));
    } catch (const MissingText&) {
        line(QStringLiteral("Ready."));
    }
}

bool TerminalFeedback::yield()
{
    return !StopSignals::requested();
}

void TerminalFeedback::progress(std::int64_t filesDone, std::int64_t bytesDone,
                                std::int64_t filesTotal, std::int64_t bytesTotal)
{
    // A line per thousand files keeps a long copy visible without flooding.
    if (filesDone / 1000 == m_lastFiles / 1000)
        return;
    // m_lastFiles starts at -1, and -1/1000 is 0, so the first line comes at 1000 files. For
    // example, 999 stays silent, 1000 prints, 1999 does not, and 2000 prints.
    m_lastFiles = filesDone;
    QString text = QStringLiteral("%1 files, %2 bytes").arg(filesDone).arg(bytesDone);
    // The totals are added only when they are known, that is, when filesTotal is above 0.
    if (filesTotal > 0)
        text += QStringLiteral(" of %1 files, %2 bytes").arg(filesTotal).arg(bytesTotal);
    line(text);
}

} // namespace mirtavel::cli
