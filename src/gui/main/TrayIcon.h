#pragma once

#include "gui/widgets/Ticker.h"

#include <QObject>
#include <QSystemTrayIcon>
#include <memory>

class QMenu;

namespace mirtavel::gui {

// The notification-area icon: the program title as tooltip, a double-click to
// bring the window back, a pop-up menu on the right button, and the busy
// animation (four frames, one every 333 ms) while a run is in progress.
class TrayIcon final : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFrameMs = 333;
    static constexpr int kIdlePicture = 4;
    static constexpr int kCompressingPicture = 5;

    // `available`: whether the desktop offers a notification area.
    TrayIcon(bool available, QMenu* menu, const TickerFactory& tickers, QObject* parent = nullptr);

    bool isAvailable() const { return m_available; }
    bool isPresent() const { return m_present; }
    QString toolTip() const { return m_icon.toolTip(); }

    // PoeIcon: adds the icon with the program picture and this tooltip; an
    // icon already present stays as it is.
    void PoeIcon(const QString& tooltip);
    // TiraIcon: removes the icon.
    void TiraIcon();
    // TrocaIcon: one of the six pictures (0 to 3 busy, 4 idle, 5 compressing).
    void TrocaIcon(int picture);
    // The picture last set; -1 while the icon shows the program picture.
    int picture() const { return m_picture; }

    // The busy animation on or off; off shows the idle picture.
    void Trabalhando(bool busy);
    bool isAnimating() const { return m_ticker->isRunning(); }
    int frame() const { return m_frame; }
    Ticker& animationTicker() { return *m_ticker; }

signals:
    void doubleClicked();

private:
    void advanceFrame();

    bool m_available;
    bool m_present = false;
    QSystemTrayIcon m_icon;
    std::unique_ptr<Ticker> m_ticker;
    int m_frame = 0;
    int m_picture = -1;
};

} // namespace mirtavel::gui
