#pragma once

#include "core/alerts/AlertSettings.h"

#include <QDialog>
#include <QStringList>
#include <map>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QThread;

namespace mirtavel {
class AutoStart;
class MailTransport;
struct AlertOutcome;
} // namespace mirtavel

namespace mirtavel::gui {

class Dialogs;

// The settings dialog: automatic start, a desktop notification when a run
// succeeds, and how a failed run is announced (no alert, an e-mail through an
// SMTP server, or a network message), with a button that sends a test e-mail
// with the values on screen.
class FrmConfig final : public QDialog
{
    Q_OBJECT

public:
    // `autoStartCommand` is what the autostart entry starts. A test message
    // still on its way when the dialog closes ends by itself, so `transport`
    // must outlive the dialog by that much (the program's lives as long as it).
    FrmConfig(Dialogs& dialogs, SettingsStore& settings, AutoStart& autoStart,
              QStringList autoStartCommand, MailTransport& transport, QWidget* parent = nullptr);
    ~FrmConfig() override;

    bool isSendingTest() const { return m_sender != nullptr; }

    // Save: checks the e-mail setup, stores every setting and the automatic
    // start, and closes the dialog; stays open when something is missing or
    // cannot be stored.
    void accept() override;

signals:
    void testMessageFinished(bool sent);

private:
    void buildWidgets();
    void loadCaptions();
    void loadValues();
    AlertChannel selectedChannel() const;
    void applyChannelLayout();
    std::map<AlertKey, QString> typedValues() const;
    // The first box an e-mail alert cannot do without that is empty, if any.
    QLineEdit* missingMailBox() const;
    // A box as its caption names it.
    QString boxName(const QLineEdit* box) const;
    void sendTestMessage();
    void showTestOutcome(const AlertOutcome& outcome, const QString& recipient);

    Dialogs& m_dialogs;
    SettingsStore& m_settings;
    AlertSettings m_alerts;
    AutoStart& m_autoStart;
    QStringList m_autoStartCommand;
    MailTransport& m_transport;

    QCheckBox* m_autoStartBox = nullptr;
    QCheckBox* m_successNoticeBox = nullptr;
    QGroupBox* m_alertFrame = nullptr;
    QLabel* m_banner = nullptr;
    QRadioButton* m_options[3] = {};
    QLineEdit* m_recipient = nullptr;
    QLineEdit* m_netSendTarget = nullptr;
    QGroupBox* m_smtpFrame = nullptr;
    QLabel* m_smtpLabels[5] = {};
    QLineEdit* m_smtpBoxes[5] = {};
    QPushButton* m_testButton = nullptr;
    QLabel* m_testOutcome = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;

    QThread* m_sender = nullptr;
};

} // namespace mirtavel::gui
