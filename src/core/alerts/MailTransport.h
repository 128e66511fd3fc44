#pragma once

#include "core/alerts/SmtpRequest.h"

#include <QByteArray>
#include <QString>

namespace mirtavel {

// Hands one composed e-mail to an SMTP server.
class MailTransport
{
public:
    virtual ~MailTransport() = default;
    // An empty text when the server took the message, else what went wrong
    // (never holding the password).
    virtual QString send(const SmtpRequest& request, const QByteArray& message) = 0;
};

// libcurl's SMTP client, with the certificate of the server always checked.
class CurlMailTransport final : public MailTransport
{
public:
    QString send(const SmtpRequest& request, const QByteArray& message) override;
};

} // namespace mirtavel
