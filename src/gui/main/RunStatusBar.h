#pragma once

#include "gui/runtime/GuiFeedback.h"

#include <QStatusBar>
#include <optional>
#include <utility>

class QLabel;
class QProgressBar;

namespace mirtavel::gui {

// SBbar: panel 1 the status texts, panel 2 the scheduler state, and while a
// run is in progress a progress bar with the job's name, files and bytes.
class RunStatusBar final : public QStatusBar
{
    Q_OBJECT
public:
    explicit RunStatusBar(QWidget* parent = nullptr);

    void ShowStatus(const QString& text);
    void setSchedulerState(const QString& text);
    QString statusText() const;
    QString schedulerText() const;

    void runBegins(const QString& nome);
    void showProgress(const RunProgress& progress);
    void runEnds();
    // After a run, until the next one: the job and what its run did in one
    // sentence, as its log's last line says it, and a log that could not be
    // written.
    void showRunResult(const QString& nome, const RunOutcome& outcome);
    // The last run's sentence again, in the language now in force.
    void showLastRun();
    bool isShowingProgress() const;
    QString progressText() const;
    QProgressBar* progressBar() const { return m_bar; }

private:
    QLabel* m_status;
    QLabel* m_scheduler;
    QLabel* m_progressText;
    QProgressBar* m_bar;
    QString m_nome;
    std::optional<std::pair<QString, RunOutcome>> m_lastRun;
};

} // namespace mirtavel::gui
