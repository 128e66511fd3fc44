#pragma once

#include "core/alerts/AlertSettings.h"

#include <QString>
#include <optional>
#include <stop_token>

namespace mirtavel {

enum class SmtpTls
{
    Implicit,          // smtps: TLS from the first byte (port 465)
    StartTlsIfOffered, // plain SMTP upgraded when the server offers STARTTLS
    StartTlsRequired,  // never go on in clear: a password is about to be sent
};

struct SmtpLimits
{
    int connectTimeoutMs = 15000;
    int totalTimeoutMs = 60000;
};

// Everything the SMTP client is told for one e-mail.
struct SmtpRequest
{
    QString url;             // "smtp://host" or "smtps://host"
    std::optional<int> port; // given to the client only when set; else its own default
    SmtpTls tls = SmtpTls::StartTlsIfOffered;
    QString userName; // login only when not empty
    QString password; // as stored
    QString caFile;   // an extra trusted certificate bundle, if any
    QString senderAddress;
    QString recipientAddress;
    SmtpLimits limits;
    std::stop_token stop; // a stop asked ends the talk with the server
};

struct SmtpRequestResult
{
    std::optional<SmtpRequest> request;
    QString error; // why no request could be made
};

// The environment variable naming an extra certificate bundle to trust, for a
// server whose certificate comes from a private authority.
inline constexpr char kSmtpCaFileVariable[] = "MIRTAVEL_SMTP_CA_FILE";

// Reads the server, port, sender, recipient and login from the alert settings.
// The port is set only when "Email_SMTP_PORT" is neither empty nor "25"; port
// 465 means TLS from the start.
SmtpRequestResult buildSmtpRequest(const AlertSettings& settings, const SmtpLimits& limits = {});

} // namespace mirtavel
