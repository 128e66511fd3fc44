#pragma once

#include "core/alerts/ShutdownCountdown.h"
#include "gui/widgets/Ticker.h"

#include <QDialog>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace mirtavel::gui {

// FrmWillShut: the 15 seconds before this computer is shut down, with a
// progress bar and a cancel button. Closing it by any means but running out
// cancels the shutdown.
class ShutdownWindow final : public QDialog
{
    Q_OBJECT
public:
    explicit ShutdownWindow(std::unique_ptr<Ticker> ticker, QWidget* parent = nullptr);

    const ShutdownCountdown& countdown() const { return m_countdown; }
    QProgressBar* progressBar() const { return m_progress; }
    QPushButton* cancelButton() const { return m_cancel; }

public slots:
    void reject() override;

signals:
    // The countdown ran out or was cancelled; countdown() says which.
    void ended();

private:
    void onTick();
    void finish();

    std::unique_ptr<Ticker> m_ticker;
    ShutdownCountdown m_countdown;
    QProgressBar* m_progress;
    QPushButton* m_cancel;
    bool m_finished = false;
};

} // namespace mirtavel::gui
