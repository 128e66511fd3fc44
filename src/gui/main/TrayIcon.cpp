/*
 * The icon object exists from construction but appears only through PoeIcon, and only when the
 * desktop has a notification area. Trabalhando(true) starts the ticker, whose ticks call
 * advanceFrame to cycle pictures 0 to 3; Trabalhando(false) stops it and sets the idle picture.
 */
#include "gui/main/TrayIcon.h"

#include "gui/widgets/Icons.h"

#include <QMenu>

namespace mirtavel::gui {

TrayIcon::TrayIcon(bool available, QMenu* menu, const TickerFactory& tickers, QObject* parent)
    : QObject(parent), m_available(available), m_ticker(tickers(kFrameMs))
{
    m_icon.setIcon(Icons::program());
    m_icon.setContextMenu(menu);
    connect(&m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A single click (Trigger) also counts as the double-click.
                if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
                    emit doubleClicked();
            });
    connect(m_ticker.get(), &Ticker::ticked, this, &TrayIcon::advanceFrame);
}

void TrayIcon::PoeIcon(const QString& tooltip)
{
    if (m_present || !m_available)
        return;
    // -1 records that the program picture, not one of the six, is shown.
    m_picture = -1;
    m_icon.setIcon(Icons::program());
    m_icon.setToolTip(tooltip);
    m_icon.show();
    m_present = true;
}

void TrayIcon::TiraIcon()
{
    m_icon.hide();
    m_present = false;
}

void TrayIcon::TrocaIcon(int picture)
{
    m_picture = picture;
    m_icon.setIcon(Icons::tray(picture));
}

void TrayIcon::Trabalhando(bool busy)
{
    if (busy) {
        m_ticker->start();
        return;
    }
    m_ticker->stop();
    TrocaIcon(kIdlePicture);
}

void TrayIcon::advanceFrame()
{
    // A tick that arrives after the ticker stopped leaves the idle picture in place.
    if (!m_ticker->isRunning())
        return;
    // After frame 3 comes 0 again.
    m_frame = m_frame >= 3 ? 0 : m_frame + 1;
    TrocaIcon(m_frame);
}

} // namespace mirtavel::gui
