/*
 * Picks the alert channel from the settings and delivers through it. An e-mail is built by
 * buildSmtpRequest and composeMail and handed to the MailTransport. A network message goes to a
 * NetworkMessage made for each call. Every path returns an AlertOutcome, and std exceptions are
 * caught and reported as its error.
 */
#include "core/alerts/SendMail.h"

#include "core/alerts/MailMessage.h"
#include "core/text/Texts.h"

#include <QUuid>

namespace mirtavel {

QString alertSenderName()
{
    return QStringLiteral("Mirtavel v4.0");
}

QString alertRecipientName()
{
    return QStringLiteral("Lumbrac Sistemas");
}

SendMail::SendMail(const AlertSettings& settings, MailTransport& transport, ProcessRunner& runner,
                   const Clock& clock, QString thisComputer)
    : m_settings(settings), m_transport(transport), m_runner(runner), m_clock(clock),
      m_thisComputer(std::move(thisComputer))
{}

AlertOutcome SendMail::SendAlert(const BackUpJob& /*job*/, const QString& message) noexcept
{
    try {
        const auto channel = m_settings.channel();
        // A missing or zero channel setting means alerts are off.
        if (!channel || *channel == 0)
            return AlertOutcome::notSent(AlertChannel::None,
                                         QStringLiteral("no alert channel is set"));
        if (*channel == 1)
            return SendEmail(ResText(254), message);
        if (*channel == 2)
            return sendNetworkMessage(message);
        // Any channel other than 0, 1 or 2 is reported with its number.
        return AlertOutcome::notSent(AlertChannel::None,
                                     QStringLiteral("unknown alert channel %1").arg(*channel));
    } catch (const std::exception& e) {
        return AlertOutcome::notSent(AlertChannel::None, QString::fromUtf8(e.what()));
    }
}

AlertOutcome SendMail::SendEmail(const QString& header, const QString& message) noexcept
{
    try {
        SmtpRequestResult built = buildSmtpRequest(m_settings, m_limits);
        if (!built.request)
            return AlertOutcome::notSent(AlertChannel::Email, built.error);
        SmtpRequest& request = *built.request;
        // The stop token set by setStopToken travels with the request, so the transport can
        // abandon the talk with the server.
        request.stop = m_stop;
        MailMessage mail;
        mail.senderAddress = request.senderAddress;
        mail.senderName = alertSenderName();
        mail.recipientAddress = request.recipientAddress;
        mail.recipientName = alertRecipientName();
        mail.subject = ResText(303);
        // The blank line separates the header from the message in the body.
        mail.body = header + QStringLiteral("\r\n\r\n") + message;
        const QByteArray bytes =
            composeMail(mail, m_clock.now(), QUuid::createUuid().toString(QUuid::WithoutBraces));
        const QString error = m_transport.send(request, bytes);
        // The transport returns an empty text on success, otherwise the reason.
        if (!error.isEmpty())
            return AlertOutcome::notSent(AlertChannel::Email, error);
        return {AlertChannel::Email, true, QString()};
    } catch (const std::exception& e) {
        return AlertOutcome::notSent(AlertChannel::Email, QString::fromUtf8(e.what()));
    }
}

AlertOutcome SendMail::sendNetworkMessage(const QString& message) noexcept
{
    try {
        // The title is text 303, the same text as the e-mail subject.
        NetworkMessage channel(m_runner, m_thisComputer, ResText(303));
        const QString error =
            channel.send(m_settings.read(AlertKey::NetSend), message,
                         m_waitForPrograms ? NetworkMessage::Wait::Yes : NetworkMessage::Wait::No);
        if (!error.isEmpty())
            return AlertOutcome::notSent(AlertChannel::NetworkMessage, error);
        return {AlertChannel::NetworkMessage, true, QString()};
    } catch (const std::exception& e) {
        return AlertOutcome::notSent(AlertChannel::NetworkMessage, QString::fromUtf8(e.what()));
    }
}

} // namespace mirtavel
