#pragma once

#include "core/feedback/RunFeedback.h"

#include <QTextStream>

namespace mirtavel::cli {

// Run feedback for the terminal: status lines, the scheduler state and the
// ready text, each on a line of its own, when `show` is set (stdout is a
// terminal, or --verbose). Asks a run to stop once SIGINT or SIGTERM came.
class TerminalFeedback final : public RunFeedback
{
public:
    TerminalFeedback(QTextStream& out, bool show) : m_out(out), m_show(show) {}

    // Whether status lines are worth printing: stdout is a terminal.
    static bool stdoutIsTerminal();

    void ShowStatus(const QString& text) override;
    void schedulerState(const QString& text) override;
    void Trabalhando(bool busy) override;
    void TrocaIcon(int) override {}
    void DrawGRID() override {}
    void progress(std::int64_t filesDone, std::int64_t bytesDone, std::int64_t filesTotal,
                  std::int64_t bytesTotal) override;
    bool yield() override;

private:
    void line(const QString& text);

    QTextStream& m_out;
    bool m_show;
    std::int64_t m_lastFiles = -1;
};

} // namespace mirtavel::cli
