#pragma once

#include "core/alerts/AlertSettings.h"
#include "core/alerts/MailTransport.h"
#include "core/alerts/NetworkMessage.h"
#include "core/platform/Clock.h"

#include <QString>
#include <stop_token>

namespace mirtavel {

struct BackUpJob;

// What became of one alert. A run ignores it (an alert never changes a run);
// the CLI's test command reports it.
struct AlertOutcome
{
    AlertChannel channel = AlertChannel::None; // None also for an unknown channel
    bool sent = false;
    QString error; // why it was not sent

    static AlertOutcome notSent(AlertChannel channel, QString why)
    {
        return {channel, false, std::move(why)};
    }
};

// The fixed parts of an alert e-mail.
QString alertSenderName();    // "Mirtavel v4.0"
QString alertRecipientName(); // "Lumbrac Sistemas"

// Sends failure alerts over the channel of the alert settings: e-mail through
// an SMTP server, or a local-network message. Never throws.
class SendMail
{
public:
    SendMail(const AlertSettings& settings, MailTransport& transport, ProcessRunner& runner,
             const Clock& clock, QString thisComputer);

    void setLimits(const SmtpLimits& limits) { m_limits = limits; }
    // An e-mail on its way ends unsent when a stop is asked on `stop`.
    void setStopToken(std::stop_token stop) { m_stop = std::move(stop); }
    // Whether a network message waits for the programs it starts; a run does
    // not wait, a test of the settings does, to report how they ended.
    void setWaitForPrograms(bool wait) { m_waitForPrograms = wait; }

    // Sends `message` (the job is not used). Nothing is logged or shown.
    AlertOutcome SendAlert(const BackUpJob& job, const QString& message) noexcept;

    // One e-mail whose body is `header`, CR LF twice, and `message`, with
    // text 303 as its subject.
    AlertOutcome SendEmail(const QString& header, const QString& message) noexcept;

    // The message to the "NETSEND" target.
    AlertOutcome sendNetworkMessage(const QString& message) noexcept;

private:
    const AlertSettings& m_settings;
    MailTransport& m_transport;
    ProcessRunner& m_runner;
    const Clock& m_clock;
    QString m_thisComputer;
    SmtpLimits m_limits;
    std::stop_token m_stop;
    bool m_waitForPrograms = false;
};

} // namespace mirtavel
