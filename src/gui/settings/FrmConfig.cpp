/*
 * Settings dialog for starting at login, success notices and alerts. It builds the widgets, sets
 * their captions from the text table, loads values from AlertSettings, the settings store and
 * AutoStart, and shows only the boxes for the chosen alert channel. On save it checks the mail
 * boxes, then stores the alert values, the success-notice choice and auto-start in that order,
 * stopping at the first problem. The test button sends one e-mail as a background task through a
 * scratch settings folder, so nothing typed reaches the real settings before saving.
 */
#include "gui/settings/FrmConfig.h"

#include "core/alerts/MailTransport.h"
#include "core/alerts/SendMail.h"
#include "core/platform/HostName.h"
#include "core/platform/ProcessRunner.h"
#include "core/platform/ProgramFolder.h"
#include "core/platform/SecretMemory.h"
#include "core/settings/AutoStart.h"
#include "core/settings/SuccessNotices.h"
#include "core/text/Texts.h"
#include "gui/widgets/BackgroundTasks.h"
#include "gui/widgets/Captions.h"
#include "gui/widgets/Dialogs.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

namespace mirtavel::gui {

namespace {

// One row of the SMTP form: the alert key it edits, the text id of its label and the object names
// of its label and box.
struct SmtpField
{
    AlertKey key;
    int labelText;
    const char* labelName;
    const char* boxName;
};

constexpr int kRecipientExample = 238;
constexpr int kMissingBoxText = 464;
constexpr int kServerExample = 465;
constexpr int kSenderExample = 466;

// The order is relied on by index elsewhere: 0 server, 2 password, 3 sender, 4 port.
constexpr SmtpField kSmtpFields[] = {
    {AlertKey::SmtpServer, 304, "Label1", "Text3"},
    {AlertKey::SmtpUser, 305, "Label2", "Text4"},
    {AlertKey::SmtpPassword, 306, "Label4", "Text5"},
    {AlertKey::SmtpSender, 307, "Label5", "Text6"},
    {AlertKey::SmtpPort, 308, "Label6", "Text7"},
};

// Sends one test alert with the given values, through a settings file of its
// own that lives only as long as the sending (beside the real settings, as
// private as they are). A stop asked ends the talk with the server.
AlertOutcome sendTest(const std::map<AlertKey, QString>& values, const QString& settingsFolder,
                      MailTransport& transport, std::stop_token stop)
{
    QString why;
    // If the folder cannot be made, its error becomes the outcome and nothing is sent.
    if (!makePrivateFolder(settingsFolder, &why))
        return AlertOutcome::notSent(AlertChannel::Email, why);
    // QTemporaryDir removes the folder and the settings file in it when it goes out of scope, on
    // every return below.
    QTemporaryDir scratch(settingsFolder + QStringLiteral("/test-XXXXXX"));
    if (!scratch.isValid())
        return AlertOutcome::notSent(AlertChannel::Email, scratch.errorString());
    SettingsStore store(scratch.path());
    AlertSettings settings = AlertSettings::forLanguageInForce(store);
    for (const auto& [key, typed] : values) {
        // Each value goes through the same store() as a real save, so a value that save would
        // refuse fails the test with the same problem before any connection is made.
        if (QString problem = settings.store(key, typed); !problem.isEmpty())
            return AlertOutcome::notSent(AlertChannel::Email, problem);
    }
    // The runner and clock are made here, so the task uses none of the program's parts except the
    // shared transport.
    SystemProcessRunner runner;
    SystemClock clock;
    SendMail sender(settings, transport, runner, clock, localHostName());
    sender.setStopToken(std::move(stop));
    return sender.SendEmail(textOrEmpty(254), textOrEmpty(414));
}

} // namespace

FrmConfig::FrmConfig(Dialogs& dialogs, SettingsStore& settings, AutoStart& autoStart,
                     StartCommand autoStartCommand, std::shared_ptr<MailTransport> transport,
                     BackgroundTasks& tasks, QWidget* parent)
    : QDialog(parent), m_dialogs(dialogs), m_settings(settings),
      m_alerts(AlertSettings::forLanguageInForce(settings)), m_autoStart(autoStart),
      m_autoStartCommand(std::move(autoStartCommand)), m_transport(std::move(transport)),
      m_tasks(tasks)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // Values are loaded after the widgets exist, and the layout is then set to match the channel
    // that loadValues checked.
    buildWidgets();
    loadCaptions();
    loadValues();
    applyChannelLayout();
}

void FrmConfig::buildWidgets()
{
    m_autoStartBox = new QCheckBox(this);
    m_autoStartBox->setObjectName(QStringLiteral("Check1"));
    m_autoStartTarget = new QLabel(this);
    m_autoStartTarget->setObjectName(QStringLiteral("AutoStartTarget"));
    m_autoStartTarget->setWordWrap(true);
    m_autoStartTarget->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The exec line is shown only when the command comes from a build folder.
    m_autoStartTarget->setVisible(m_autoStartCommand.fromBuildFolder);
    m_successNoticeBox = new QCheckBox(this);
    m_successNoticeBox->setObjectName(QStringLiteral("CheckSuccessNotice"));

    m_banner = new QLabel(this);
    m_banner->setObjectName(QStringLiteral("Label3"));
    m_banner->setAlignment(Qt::AlignCenter);
    m_banner->setFrameShape(QFrame::Box);
    m_banner->setAutoFillBackground(true);
    m_banner->setBackgroundRole(QPalette::ToolTipBase);
    m_banner->setForegroundRole(QPalette::ToolTipText);
    m_banner->setMargin(m_banner->fontMetrics().height() / 4);
    QFont bannerFont = m_banner->font();
    bannerFont.setBold(true);
    bannerFont.setPointSizeF(bannerFont.pointSizeF() * 1.5);
    m_banner->setFont(bannerFont);

    m_alertFrame = new QGroupBox(this);
    auto* alertLayout = new QVBoxLayout(m_alertFrame);
    alertLayout->addWidget(m_banner);
    // The three buttons share one group box and are auto-exclusive, so toggled(true) fires only
    // for the newly chosen one, and the layout is redone once per change.
    for (int i = 0; i < 3; ++i) {
        m_options[i] = new QRadioButton(m_alertFrame);
        m_options[i]->setObjectName(QStringLiteral("Option%1").arg(i + 1));
        alertLayout->addWidget(m_options[i]);
        connect(m_options[i], &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                applyChannelLayout();
        });
    }
    m_recipient = new QLineEdit(m_alertFrame);
    m_recipient->setObjectName(QStringLiteral("Text1"));
    m_netSendTarget = new QLineEdit(m_alertFrame);
    m_netSendTarget->setObjectName(QStringLiteral("Text2"));
    alertLayout->addWidget(m_recipient);
    alertLayout->addWidget(m_netSendTarget);

    m_smtpFrame = new QGroupBox(m_alertFrame);
    m_smtpFrame->setObjectName(QStringLiteral("SmtpFrame"));
    auto* smtpLayout = new QFormLayout(m_smtpFrame);
    smtpLayout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (int i = 0; i < 5; ++i) {
        const SmtpField& field = kSmtpFields[i];
        m_smtpLabels[i] = new QLabel(m_smtpFrame);
        m_smtpLabels[i]->setObjectName(QLatin1String(field.labelName));
        m_smtpBoxes[i] = new QLineEdit(m_smtpFrame);
        m_smtpBoxes[i]->setObjectName(QLatin1String(field.boxName));
        // Each box's length is capped by its key's maxLength, so typing cannot exceed what store()
        // accepts on that count.
        m_smtpBoxes[i]->setMaxLength(alertKeyInfo(field.key).maxLength);
        m_smtpLabels[i]->setBuddy(m_smtpBoxes[i]);
        smtpLayout->addRow(m_smtpLabels[i], m_smtpBoxes[i]);
    }
    m_smtpBoxes[2]->setEchoMode(QLineEdit::Password);
    connect(m_smtpBoxes[2], &QLineEdit::textEdited, this, [] { keepSecretsOutOfDumps(); });
    // Room for a usual server name or address without scrolling.
    m_smtpBoxes[0]->setMinimumWidth(m_smtpBoxes[0]->fontMetrics().averageCharWidth() * 28);
    // The port box is capped at ten digit widths.
    const int portWidth = m_smtpBoxes[4]->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 10;
    m_smtpBoxes[4]->setMaximumWidth(portWidth);

    m_testButton = new QPushButton(m_smtpFrame);
    m_testButton->setObjectName(QStringLiteral("CommandTestMessage"));
    // Not auto-default, so Enter still presses Save after focus has visited the test button.
    m_testButton->setAutoDefault(false);
    m_testOutcome = new QLabel(m_smtpFrame);
    m_testOutcome->setObjectName(QStringLiteral("TestOutcome"));
    m_testOutcome->setWordWrap(true);
    m_testOutcome->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_testOutcome->setVisible(false);
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(m_testButton);
    testRow->addStretch();
    smtpLayout->addRow(testRow);
    smtpLayout->addRow(m_testOutcome);
    alertLayout->addWidget(m_smtpFrame);
    connect(m_testButton, &QPushButton::clicked, this, &FrmConfig::sendTestMessage);

    m_save = new QPushButton(this);
    m_save->setObjectName(QStringLiteral("Command1"));
    m_save->setDefault(true);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("Command2"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(m_save, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_cancel, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &FrmConfig::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FrmConfig::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_autoStartBox);
    layout->addWidget(m_autoStartTarget);
    layout->addWidget(m_successNoticeBox);
    layout->addWidget(m_alertFrame);
    layout->addWidget(buttons);
    // Fixed size, so the dialog grows and shrinks as the channel's boxes show and hide.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void FrmConfig::loadCaptions()
{
    setWindowTitle(textOrEmpty(233));
    m_autoStartBox->setText(textOrEmpty(234));
    m_autoStartTarget->setText(textOrEmpty(432) +
                               AutoStart::execLine(m_autoStartCommand.arguments));
    m_successNoticeBox->setText(textOrEmpty(463));
    m_banner->setText(textOrEmpty(235));
    m_options[0]->setText(textOrEmpty(246));
    m_options[1]->setText(textOrEmpty(236));
    m_options[2]->setText(textOrEmpty(237));
    m_recipient->setAccessibleName(plainCaption(textOrEmpty(236)));
    m_netSendTarget->setAccessibleName(plainCaption(textOrEmpty(237)));
    for (int i = 0; i < 5; ++i)
        m_smtpLabels[i]->setText(textOrEmpty(kSmtpFields[i].labelText));
    m_recipient->setPlaceholderText(textOrEmpty(kRecipientExample));
    m_smtpBoxes[0]->setPlaceholderText(textOrEmpty(kServerExample));
    m_smtpBoxes[3]->setPlaceholderText(textOrEmpty(kSenderExample));
    m_testButton->setText(textOrEmpty(410));
    m_save->setText(textOrEmpty(144));
    m_cancel->setText(textOrEmpty(141));
}

void FrmConfig::loadValues()
{
    m_autoStartBox->setChecked(m_autoStart.wanted());
    m_successNoticeBox->setChecked(successNoticesWanted(m_settings));
    const std::optional<int> channel = m_alerts.channel();
    // A missing or out-of-range channel falls back to option 0, which selectedChannel reads as no
    // alert. Example: a stored 5 checks option 0.
    const int chosen = channel && *channel >= 0 && *channel <= 2 ? *channel : 0;
    m_options[chosen]->setChecked(true);
    // An example is a placeholder: saved as it stood, it would be taken for an address.
    m_recipient->setText(m_alerts.isStored(AlertKey::Email) ? m_alerts.shown(AlertKey::Email)
                                                            : QString());
    m_netSendTarget->setText(m_alerts.shown(AlertKey::NetSend));
    for (int i = 0; i < 5; ++i)
        m_smtpBoxes[i]->setText(m_alerts.shown(kSmtpFields[i].key));
}

AlertChannel FrmConfig::selectedChannel() const
{
    // Option 0, or no checked option, gives AlertChannel::None.
    if (m_options[1]->isChecked())
        return AlertChannel::Email;
    if (m_options[2]->isChecked())
        return AlertChannel::NetworkMessage;
    return AlertChannel::None;
}

void FrmConfig::applyChannelLayout()
{
    const AlertChannel channel = selectedChannel();
    m_recipient->setVisible(channel == AlertChannel::Email);
    m_netSendTarget->setVisible(channel == AlertChannel::NetworkMessage);
    // The SMTP frame goes with the e-mail channel only.
    m_smtpFrame->setVisible(channel == AlertChannel::Email);
}

std::map<AlertKey, QString> FrmConfig::typedValues() const
{
    std::map<AlertKey, QString> values;
    // The channel is saved as its enum number under the Message key.
    values[AlertKey::Message] = QString::number(int(selectedChannel()));
    // Boxes hidden by the channel are read too, so switching the channel does not lose what was
    // typed.
    values[AlertKey::Email] = m_recipient->text();
    values[AlertKey::NetSend] = m_netSendTarget->text();
    for (int i = 0; i < 5; ++i)
        values[kSmtpFields[i].key] = m_smtpBoxes[i]->text();
    return values;
}

QLineEdit* FrmConfig::missingMailBox() const
{
    if (selectedChannel() != AlertChannel::Email)
        return nullptr;
    // Only the recipient, server and sender must be filled. User, password and port may stay
    // empty. The first blank box is returned, and whitespace counts as blank.
    for (QLineEdit* box : {m_recipient, m_smtpBoxes[0], m_smtpBoxes[3]}) {
        if (box->text().trimmed().isEmpty())
            return box;
    }
    return nullptr;
}

QString FrmConfig::boxName(const QLineEdit* box) const
{
    // The recipient takes the same text as the e-mail option. An SMTP box takes its label's text.
    QString name = box == m_recipient ? textOrEmpty(236) : QString();
    for (int i = 0; i < 5; ++i) {
        if (box == m_smtpBoxes[i])
            name = m_smtpLabels[i]->text();
    }
    name = plainCaption(name);
    // Every trailing dot is chopped and the edges trimmed, so the name reads cleanly inside the
    // warning.
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name.trimmed();
}

void FrmConfig::accept()
{
    if (QLineEdit* missing = missingMailBox()) {
        m_dialogs.message(this, QMessageBox::Warning, windowTitle(),
                          textOrEmpty(309) + QLatin1String("\n\n") +
                              textOrEmpty(kMissingBoxText).arg(boxName(missing)),
                          QMessageBox::Ok);
        // The dialog stays open with focus on the empty box.
        missing->setFocus();
        return;
    }
    // Nothing is stored unless every value can be.
    const std::map<AlertKey, QString> values = typedValues();
    QString problem;
    for (const auto& [key, typed] : values) {
        // Only the first problem is kept. Once one is found, the later values are not checked.
        if (problem.isEmpty())
            problem = AlertSettings::valueProblem(key, typed);
    }
    // typedValues must fill every key of alertKeyTable, since at() throws on a missing one.
    for (const AlertKeyInfo& info : alertKeyTable()) {
        if (problem.isEmpty())
            problem = m_alerts.store(info.key, values.at(info.key));
    }
    // Success notices and auto-start are stored only after every alert value has been stored.
    if (problem.isEmpty())
        problem = storeSuccessNoticesWanted(m_settings, m_successNoticeBox->isChecked());
    if (problem.isEmpty())
        problem = m_autoStart.setWanted(m_autoStartBox->isChecked(), m_autoStartCommand.arguments);
    // Any problem keeps the dialog open. Values already stored by then stay stored.
    if (!problem.isEmpty()) {
        m_dialogs.message(this, QMessageBox::Warning, windowTitle(), textOrEmpty(415) + problem,
                          QMessageBox::Ok);
        return;
    }
    QDialog::accept();
}

void FrmConfig::sendTestMessage()
{
    // The guard and the disabled button both keep a second test from starting while one is out.
    if (m_sendingTest)
        return;
    m_testButton->setEnabled(false);
    m_testOutcome->setText(textOrEmpty(411));
    m_testOutcome->setVisible(true);

    const std::map<AlertKey, QString> values = typedValues();
    // The recipient is put into stored form here, on the dialog's thread, for the outcome text.
    const QString recipient =
        AlertSettings::storedForm(AlertKey::Email, values.at(AlertKey::Email));
    // The outcome is shared: the task writes it and finished reads it.
    auto outcome = std::make_shared<AlertOutcome>();
    // finished captures this, so it relies on BackgroundTasks not calling it once the dialog is
    // gone.
    const auto finished = [this, outcome, recipient] {
        m_sendingTest = false;
        m_testButton->setEnabled(true);
        showTestOutcome(*outcome, recipient);
    };
    m_sendingTest = m_tasks.start(
        this,
        // Everything the task uses is its own or shared: it may outlive the
        // dialog and, left running at quit, the program's parts.
        [values, folder = m_settings.folder(), transport = m_transport,
         outcome](std::stop_token stop) {
            *outcome = sendTest(values, folder, *transport, std::move(stop));
        },
        finished);
    // start's result becomes m_sendingTest. When it is false, finished runs here with a made-up
    // outcome, so the button comes back.
    if (!m_sendingTest) {
        *outcome = AlertOutcome::notSent(AlertChannel::Email,
                                         QStringLiteral("no thread could be started"));
        finished();
    }
}

void FrmConfig::showTestOutcome(const AlertOutcome& outcome, const QString& recipient)
{
    // A sent message shows its recipient, and a failed one shows the error. The signal carries
    // only whether it was sent.
    m_testOutcome->setText(outcome.sent ? textOrEmpty(412) + recipient
                                        : textOrEmpty(413) + outcome.error);
    emit testMessageFinished(outcome.sent);
}

} // namespace mirtavel::gui
