/*
 * Turns a MailMessage into the bytes of one RFC 5322 message. Every header value first passes
 * headerSafe. Display names and the subject then become either quoted ASCII or UTF-8 encoded
 * words, and the body is sent as UTF-8 in base64 lines. mailAddressProblem is the check callers
 * run on addresses before composing; composeMail itself only strips control characters from them.
 */
#include "core/alerts/MailMessage.h"

#include "core/text/QuotedValue.h"

#include <QLocale>

namespace mirtavel {

namespace {

bool isPlainAscii(const QString& text)
{
    // Only printable ASCII, 0x20 to 0x7e, passes; any other character, such as "é", sends the
    // whole text to encoded words.
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    return true;
}

// Encoded words of at most 45 UTF-8 bytes each (60 in base64), never splitting
// a character, folded onto continuation lines.
QByteArray encodedWords(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QList<QByteArray> words;
    qsizetype start = 0;
    while (start < utf8.size()) {
        // 45 bytes give 60 base64 characters, so each word, with its 12 characters of prefix and
        // suffix, is 72 long and stays within the 76 that encoded words allow.
        qsizetype end = std::min(start + 45, utf8.size());
        // Steps back over UTF-8 continuation bytes (10xxxxxx) so a character is never split: if
        // byte 45 continues a character that starts at byte 44, the word ends at 44 and the next
        // word starts there. The last word needs no such check.
        while (end < utf8.size() && end > start &&
               (static_cast<unsigned char>(utf8.at(end)) & 0xC0) == 0x80)
            --end;
        words << "=?UTF-8?B?" + utf8.mid(start, end - start).toBase64() + "?=";
        start = end;
    }
    // CR LF plus a space folds each further word onto a continuation line; an empty text gives an
    // empty result.
    return words.join("\r\n ");
}

QByteArray addressDomain(const QString& address)
{
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    // When there is no '@', or it is the last character, a fixed domain that cannot resolve is
    // used, so the Message-ID still gets a right part.
    if (at < 0 || at + 1 >= address.size())
        return "mirtavel.invalid";
    return address.mid(at + 1).toLatin1();
}

QByteArray base64Lines(const QByteArray& bytes)
{
    const QByteArray encoded = bytes.toBase64();
    QByteArray lines;
    // The body is cut into lines of at most 76 characters, each ending in CR LF, as MIME asks for
    // base64.
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        lines += encoded.mid(i, 76) + "\r\n";
    return lines;
}

} // namespace

QString headerSafe(const QString& text)
{
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        // Non-ASCII characters are kept; only C0 controls and DEL are dropped, so "a\r\nBcc: x"
        // becomes "aBcc: x" on one line.
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            safe += c;
    }
    return safe;
}

QByteArray encodeDisplayName(const QString& name)
{
    const QString safe = headerSafe(name);
    if (!isPlainAscii(safe))
        return encodedWords(safe);
    QByteArray quoted = "\"";
    for (const QChar c : safe) {
        // A backslash escapes each quote and backslash inside the quoted string, so Ana "A"
        // becomes "Ana \"A\"".
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += '\\';
        quoted += c.toLatin1();
    }
    return quoted + '"';
}

QByteArray encodeUnstructured(const QString& text)
{
    const QString safe = headerSafe(text);
    // Long ASCII lines are encoded too, which folds them within the line limit.
    if (isPlainAscii(safe) && safe.size() <= 900)
        return safe.toLatin1();
    return encodedWords(safe);
}

QByteArray mailDate(const QDateTime& date)
{
    const QLocale c = QLocale::c();
    // offsetFromUtc is in seconds: -10800 gives -180 minutes, shown as "-0300"; 19800 gives 330,
    // shown as "+0530".
    const int offsetMinutes = date.offsetFromUtc() / 60;
    const int magnitude = std::abs(offsetMinutes);
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offsetMinutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(magnitude / 60, 2, 10, QLatin1Char('0'))
                             .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
    // The C locale keeps the day and month names in English whatever language is in force.
    return (c.toString(date, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")) + zone).toLatin1();
}

QString mailAddressProblem(const QString& address)
{
    if (address.isEmpty())
        return QStringLiteral("no e-mail address");
    static const QString forbidden = QStringLiteral("<>()[],;:\"\\");
    for (const QChar c : address) {
        // Spaces, controls, non-ASCII characters and the listed specials all reject the address;
        // the message quotes it with controls stripped.
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f || forbidden.contains(c))
            return QStringLiteral("%1 is not a valid e-mail address")
                .arg(quotedValue(headerSafe(address)));
    }
    const qsizetype at = address.lastIndexOf(QLatin1Char('@'));
    // The last '@' must have at least one character before and after it, so "@x" and "a@" both
    // fail.
    if (at <= 0 || at + 1 >= address.size())
        return QStringLiteral("%1 is not a valid e-mail address").arg(quotedValue(address));
    return QString();
}

QByteArray composeMail(const MailMessage& mail, const QDateTime& date, const QString& uniqueToken)
{
    const QString sender = headerSafe(mail.senderAddress);
    const QString recipient = headerSafe(mail.recipientAddress);
    QByteArray text;
    text += "Date: " + mailDate(date) + "\r\n";
    // The Message-ID takes the sender's domain as its right part.
    text += "Message-ID: <" + headerSafe(uniqueToken).toLatin1() + '@' + addressDomain(sender) +
            ">\r\n";
    text += "From: " + encodeDisplayName(mail.senderName) + " <" + sender.toLatin1() + ">\r\n";
    text += "To: " + encodeDisplayName(mail.recipientName) + " <" + recipient.toLatin1() + ">\r\n";
    text += "Subject: " + encodeUnstructured(mail.subject) + "\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: text/plain; charset=UTF-8\r\n";
    text += "Content-Transfer-Encoding: base64\r\n";
    // The empty line ends the headers; everything after it is the body.
    text += "\r\n";
    text += base64Lines(mail.body.toUtf8());
    return text;
}

} // namespace mirtavel
