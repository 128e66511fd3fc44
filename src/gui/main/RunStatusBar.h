#pragma once

#include "gui/runtime/GuiFeedback.h"

#include <QStatusBar>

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
    // After a run: a failed run names the job and the cause, and a log that
    // could not be written is said; other runs leave the status as it is.
    void showRunResult(const QString& nome, const RunOutcome& outcome);
    bool isShowingProgress() const;
    QString progressText() const;
    QProgressBar* progressBar() const { return m_bar; }

private:
    QLabel* m_status;
    QLabel* m_scheduler;
    QLabel* m_progressText;
    QProgressBar* m_bar;
    QString m_nome;
};

} // namespace mirtavel::gui
