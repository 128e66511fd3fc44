#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace mirtavel {

// One plain-text e-mail, before it is put into its wire form.
struct MailMessage
{
    QString senderAddress;
    QString senderName;
    QString recipientAddress;
    QString recipientName;
    QString subject;
    QString body;
};

// The whole message as sent: Date, Message-ID, From, To, Subject, MIME headers
// and the body as UTF-8 in base64 (so every byte arrives as it was, bare line
// feeds included). `uniqueToken` becomes the left part of the Message-ID.
QByteArray composeMail(const MailMessage& mail, const QDateTime& date, const QString& uniqueToken);

// A text fit for one header line: CR, LF and other control characters removed,
// so a setting cannot add header lines of its own.
QString headerSafe(const QString& text);

// A display name or subject as header text: plain ASCII as it is (a name as
// a quoted string), anything else as RFC 2047 encoded words.
QByteArray encodeDisplayName(const QString& name);
QByteArray encodeUnstructured(const QString& text);

// The date in the form of e-mail headers, e.g. "Sat, 12 Dec 2026 22:39:23 +0000".
QByteArray mailDate(const QDateTime& date);

// Why an address cannot be used in an envelope or header, or an empty text.
QString mailAddressProblem(const QString& address);

} // namespace mirtavel
