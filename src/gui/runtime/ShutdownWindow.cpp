/*
 * Shows the shutdown countdown as an application-modal, always-on-top dialog driven by a ticker.
 * Each tick advances the ShutdownCountdown and moves the bar, and the last tick accepts the
 * dialog. Any other close goes through reject, which cancels the countdown. On both paths finish
 * stops the ticker and emits ended, and m_finished keeps that to once.
 */
#include "gui/runtime/ShutdownWindow.h"

#include "gui/widgets/Icons.h"
#include "gui/widgets/WindowTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirtavel::gui {

ShutdownWindow::ShutdownWindow(std::unique_ptr<Ticker> ticker, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      m_ticker(std::move(ticker)), m_progress(new QProgressBar(this)),
      m_cancel(new QPushButton(this))
{
    setObjectName(QStringLiteral("FrmWillShut"));
    setWindowTitle(ShutdownCountdown::caption());
    setWindowIcon(Icons::program());
    setWindowModality(Qt::ApplicationModal);

    auto* picture = new QLabel(this);
    picture->setPixmap(Icons::state(5).pixmap(32, 32));
    picture->setAlignment(Qt::AlignTop);
    auto* label = new QLabel(ShutdownCountdown::label(), this);
    label->setWordWrap(true);
    // A minimum of about 40 average characters keeps the wrapped label at a steady width.
    label->setMinimumWidth(label->fontMetrics().averageCharWidth() * 40);

    m_progress->setRange(0, ShutdownCountdown::kSeconds);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    // A thin bar: half a text line plus 4 pixels.
    m_progress->setMaximumHeight(m_progress->fontMetrics().height() / 2 + 4);
    m_progress->setAccessibleName(ShutdownCountdown::caption());

    m_cancel->setText(ShutdownCountdown::cancelText());
    m_cancel->setAccessibleName(withoutMnemonic(ShutdownCountdown::cancelText()));
    m_cancel->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    top->addWidget(label, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The cancel button takes the same path as Escape and the close button.
    connect(m_cancel, &QPushButton::clicked, this, &ShutdownWindow::reject);
    connect(m_ticker.get(), &Ticker::ticked, this, &ShutdownWindow::onTick);
    m_ticker->start();
}

void ShutdownWindow::onTick()
{
    if (m_finished)
        return;
    // tick() returning false means the countdown ran out. accept does not pass through reject, so
    // the countdown is not cancelled.
    if (m_countdown.tick()) {
        m_progress->setValue(m_countdown.progress());
        return;
    }
    // finish comes before accept, so ended is emitted before the dialog's finished signal.
    finish();
    accept();
}

void ShutdownWindow::reject()
{
    // After the countdown has run out, a later reject only closes the dialog and leaves the
    // countdown's result as it is.
    if (!m_finished) {
        m_countdown.cancel();
        finish();
    }
    QDialog::reject();
}

void ShutdownWindow::finish()
{
    m_finished = true;
    m_ticker->stop();
    emit ended();
}

} // namespace mirtavel::gui
