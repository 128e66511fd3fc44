#pragma once

#include "gui/widgets/Ticker.h"

#include <QDialog>
#include <cstdint>
#include <memory>

class QLabel;
class QPushButton;
class QToolButton;

namespace mirtavel {
class SettingsStore;
}

namespace mirtavel::gui {

// FrmGetIdioma, the first-start language choice: English or Portuguese, a
// countdown of 61 seconds in the caption, Portuguese when it runs out. The
// choice becomes the program-wide language at once; only OK stores it.
class LanguageDialog final : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kSeconds = 61;

    LanguageDialog(SettingsStore& store, std::unique_ptr<Ticker> ticker, QWidget* parent = nullptr);

    int secondsLeft() const { return m_secondsLeft; }
    QString greeting() const;
    QToolButton* englishButton() const { return m_english; }
    QToolButton* portugueseButton() const { return m_portuguese; }
    QPushButton* okButton() const { return m_ok; }

public slots:
    void done(int result) override;

private:
    void choose(std::int16_t offset);
    void onTick();
    void onOk();

    SettingsStore& m_store;
    std::unique_ptr<Ticker> m_ticker;
    int m_secondsLeft = kSeconds;
    QLabel* m_greeting;
    QToolButton* m_english;
    QToolButton* m_portuguese;
    QPushButton* m_ok;
};

} // namespace mirtavel::gui
