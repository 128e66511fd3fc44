/*
 * Validates the alert settings and fills one SmtpRequest: port, server URL, sender and recipient
 * checked by mailAddressProblem, login and TLS mode. The first problem found returns a failure
 * with no request.
 */
#include "core/alerts/SmtpRequest.h"

#include "core/alerts/MailMessage.h"
#include "core/platform/HostName.h"
#include "core/text/QuotedValue.h"

namespace mirtavel {

namespace {

constexpr int kImplicitTlsPort = 465;

SmtpRequestResult failure(const QString& error)
{
    return {std::nullopt, error};
}

} // namespace

SmtpRequestResult buildSmtpRequest(const AlertSettings& settings, const SmtpLimits& limits)
{
    SmtpRequest request;
    request.limits = limits;

    const QString portText = settings.read(AlertKey::SmtpPort).trimmed();
    // An empty port or "25" leaves the port unset, so the client uses its own default.
    if (!portText.isEmpty() && portText != QLatin1String("25")) {
        bool ok = false;
        const int port = portText.toInt(&ok);
        // "0", "70000" and "abc" all fail here.
        if (!ok || port < 1 || port > 65535)
            return failure(QStringLiteral("the SMTP port %1 is not a port number")
                               .arg(quotedValue(headerSafe(portText))));
        request.port = port;
    }

    const QString server = settings.read(AlertKey::SmtpServer).trimmed();
    if (server.isEmpty())
        return failure(QStringLiteral("no SMTP server is set"));
    // Only a valid host name goes into the URL, so the setting cannot add a path, port or user
    // part.
    if (!isValidHostName(server))
        return failure(
            QStringLiteral("%1 is not a server name").arg(quotedValue(headerSafe(server))));
    // Only 465 means smtps; 587 stays smtp with STARTTLS.
    const bool implicitTls = request.port == kImplicitTlsPort;
    request.url = (implicitTls ? QStringLiteral("smtps://") : QStringLiteral("smtp://")) + server;

    request.senderAddress = headerSafe(settings.read(AlertKey::SmtpSender).trimmed());
    request.recipientAddress = headerSafe(settings.read(AlertKey::Email).trimmed());
    // These pairs hold references to the request's own fields, with labels naming the settings
    // keys for the error text.
    const std::pair<const QString&, const char*> addresses[] = {
        {request.senderAddress, "sender (Email_SMTP_ORIG)"},
        {request.recipientAddress, "recipient (Email)"}};
    for (const auto& [address, role] : addresses) {
        if (QString problem = mailAddressProblem(address); !problem.isEmpty())
            return failure(QStringLiteral("%1: %2").arg(QLatin1String(role), problem));
    }

    request.userName = settings.read(AlertKey::SmtpUser);
    request.password = settings.read(AlertKey::SmtpPassword);
    if (implicitTls)
        request.tls = SmtpTls::Implicit;
    else if (!request.userName.isEmpty())
        request.tls = SmtpTls::StartTlsRequired;
    else
        request.tls = SmtpTls::StartTlsIfOffered;
    // The CA file is empty when the variable is unset.
    request.caFile = qEnvironmentVariable(kSmtpCaFileVariable);
    return {request, QString()};
}

} // namespace mirtavel
