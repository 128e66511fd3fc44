#pragma once

#include "core/alerts/AlertSettings.h"
#include "core/settings/AutoStart.h"

#include <QDialog>
#include <QStringList>
#include <map>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace mirtavel {
class MailTransport;
struct AlertOutcome;
} // namespace mirtavel

namespace mirtavel::gui {

class BackgroundTasks;
class Dialogs;

// The settings dialog: automatic start, a desktop notification when a run
// succeeds, and how a failed run is announced (no alert, an e-mail through an
// SMTP server, or a network message), with a button that sends a test e-mail
// with the values on screen.
class FrmConfig final : public QDialog
{
    Q_OBJECT

public:
    // `autoStartCommand` is what the autostart entry starts; a build from its
    // folder says so under the box, with the program. A test message is sent
    // as one of `tasks`, so it may go on after the dialog closes, and even
    // after the program has let go of `transport`: the task holds a share.
    FrmConfig(Dialogs& dialogs, SettingsStore& settings, AutoStart& autoStart,
              StartCommand autoStartCommand, std::shared_ptr<MailTransport> transport,
              BackgroundTasks& tasks, QWidget* parent = nullptr);

    bool isSendingTest() const { return m_sendingTest; }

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
    StartCommand m_autoStartCommand;
    std::shared_ptr<MailTransport> m_transport;
    BackgroundTasks& m_tasks;

    QCheckBox* m_autoStartBox = nullptr;
    QLabel* m_autoStartTarget = nullptr;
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

    bool m_sendingTest = false;
};

} // namespace mirtavel::gui
