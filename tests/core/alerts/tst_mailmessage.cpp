/*
 * Checks mail composition and the SMTP request built from alert settings. It tests the exact
 * header lines and base64 body of a composed mail, and encoded words that split text only between
 * whole UTF-8 characters. It also tests the quoting of display names, the removal of line breaks
 * that would add header lines, and address checks. Last, it checks how port, user and CA file turn
 * into the request's URL, TLS mode and options, or into a refusal.
 */
#include "core/alerts/MailMessage.h"
#include "core/alerts/SmtpRequest.h"
#include "core/text/Texts.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace mirtavel;
using namespace Qt::StringLiterals;

class TestMailMessage : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Keeps the text before the blank line and splits it on "\n", so every header line but the
    // last keeps its "\r".
    static QList<QByteArray> headerLines(const QByteArray& mail)
    {
        return mail.left(mail.indexOf("\r\n\r\n")).split('\n');
    }

private slots:
    void cleanup()
    {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        // The CA file variable is set by requestOptions; unsetting it keeps it from reaching other
        // tests.
        qunsetenv(kSmtpCaFileVariable);
    }

    void composedMail()
    {
        MailMessage mail{u"backup@example.com"_s,
                         u"Mirtavel v4.0"_s,
                         u"me@example.org"_s,
                         u"Lumbrac Sistemas"_s,
                         u"Aviso de erro no backup!"_s,
                         u"Um erro ocorreu durante uma operação\r\n\r\nA mídia não é válida."_s};
        // A date at UTC−3 must appear in the Date header in that offset, as -0300, and not
        // converted.
        const QDateTime date(QDate(2026, 12, 12), QTime(22, 39, 23), QTimeZone(-3 * 3600));
        const QByteArray bytes = composeMail(mail, date, u"token-1"_s);
        const QList<QByteArray> expectedHeaders{"Date: Sat, 12 Dec 2026 22:39:23 -0300\r",
                                                "Message-ID: <token-1@example.com>\r",
                                                "From: \"Mirtavel v4.0\" <backup@example.com>\r",
                                                "To: \"Lumbrac Sistemas\" <me@example.org>\r",
                                                "Subject: Aviso de erro no backup!\r",
                                                "MIME-Version: 1.0\r",
                                                "Content-Type: text/plain; charset=UTF-8\r",
                                                "Content-Transfer-Encoding: base64"};
        QCOMPARE(headerLines(bytes), expectedHeaders);
        // The body starts after the blank line, 4 bytes past its index.
        const QByteArray body = bytes.mid(bytes.indexOf("\r\n\r\n") + 4);
        QCOMPARE(QByteArray::fromBase64(body), mail.body.toUtf8());
        // Base64 lines must stay within 78 characters.
        for (const QByteArray& line : body.split('\n'))
            QVERIFY(line.size() <= 78);
    }

    void encodedWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("accents") << u"BackUp automático"_s;
        // Sixty two-byte characters make 120 bytes, more than one encoded word holds, so the text
        // has to be split.
        QTest::newRow("long") << QString(60, QChar(0x00E7));
        // Four-byte characters check that no split falls inside one character.
        QTest::newRow("four-byte characters")
            << QString::fromUtf8("\xF0\x9F\x92\xBE disk \xF0\x9F\x92\xBE").repeated(8);
    }
    void encodedWords()
    {
        QFETCH(QString, text);
        const QByteArray encoded = encodeUnstructured(text);
        QByteArray decoded;
        for (QByteArray word : encoded.split('\n')) {
            word = word.trimmed();
            QVERIFY(word.startsWith("=?UTF-8?B?") && word.endsWith("?="));
            QVERIFY(word.size() <= 75);
            // The prefix "=?UTF-8?B?" takes 10 characters and the suffix "?=" takes 2, so the
            // base64 part is the middle, size − 12 long.
            const QByteArray piece = QByteArray::fromBase64(word.mid(10, word.size() - 12));
            // A piece that ends in half a character would not survive the round trip through
            // QString.
            QVERIFY(QString::fromUtf8(piece).toUtf8() == piece); // whole characters only
            decoded += piece;
        }
        QCOMPARE(QString::fromUtf8(decoded), text);
        // Display names with these characters become encoded words, not quoted strings.
        QVERIFY(encodeDisplayName(text).startsWith("=?UTF-8?B?"));
    }

    void displayNameQuoting()
    {
        // Each quote and backslash is escaped with a backslash, and the whole name is put in
        // quotes.
        QCOMPARE(encodeDisplayName(u"A \"B\" \\ C"_s), QByteArray("\"A \\\"B\\\" \\\\ C\""));
    }

    void headerInjectionIsStripped()
    {
        // The sender, the name, the subject and the Message-ID token each carry a line break
        // followed by text that would read as a new header line.
        MailMessage mail{u"a@example.com\r\nBcc: victim@example.net"_s,
                         u"Name\r\nX-Evil: 1"_s,
                         u"b@example.com"_s,
                         u"B"_s,
                         u"Subject\nBcc: x@y.z"_s,
                         u"body"_s};
        const QByteArray bytes = composeMail(mail, QDateTime::currentDateTime(), u"t\r\nX: y"_s);
        for (const QByteArray& line : headerLines(bytes)) {
            QVERIFY2(!line.startsWith("Bcc") && !line.startsWith("X-Evil") &&
                         !line.startsWith("X:"),
                     line.constData());
        }
        // After headerSafe, the joined sender text no longer passes as an address.
        QVERIFY(!mailAddressProblem(headerSafe(mail.senderAddress)).isEmpty());
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << u"me@example.com"_s << true;
        QTest::newRow("plus") << u"me+backup@mail.example.com"_s << true;
        // An address needs an "@" with a domain after it, and may hold no blank and no angle
        // bracket.
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("no at") << u"me.example.com"_s << false;
        QTest::newRow("blank") << u"me @example.com"_s << false;
        QTest::newRow("angle") << u"me@example.com>"_s << false;
        QTest::newRow("no domain") << u"me@"_s << false;
    }
    void addresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QCOMPARE(mailAddressProblem(address).isEmpty(), valid);
    }

    // The port reaches the client only when it is neither empty nor "25";
    // 465 means TLS from the start, a user name means STARTTLS required.
    void requestOptions_data()
    {
        QTest::addColumn<QString>("port"); // "-": absent
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("expectedPort"); // 0: not set
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("tls");
        const int ifOffered = int(SmtpTls::StartTlsIfOffered);
        const int required = int(SmtpTls::StartTlsRequired);
        QTest::newRow("absent") << u"-"_s << QString() << 0 << u"smtp://mail.example.com"_s
                                << ifOffered;
        QTest::newRow("25") << u"25"_s << QString() << 0 << u"smtp://mail.example.com"_s
                            << ifOffered;
        QTest::newRow("empty") << QString() << QString() << 0 << u"smtp://mail.example.com"_s
                               << ifOffered;
        QTest::newRow("25 with user")
            << u"25"_s << u"joe"_s << 0 << u"smtp://mail.example.com"_s << required;
        QTest::newRow("587") << u"587"_s << QString() << 587 << u"smtp://mail.example.com"_s
                             << ifOffered;
        QTest::newRow("587 with user")
            << u"587"_s << u"joe"_s << 587 << u"smtp://mail.example.com"_s << required;
        QTest::newRow("465") << u"465"_s << u"joe"_s << 465 << u"smtps://mail.example.com"_s
                             << int(SmtpTls::Implicit);
    }
    void requestOptions()
    {
        QFETCH(QString, port);
        QFETCH(QString, user);
        QFETCH(int, expectedPort);
        QFETCH(QString, url);
        QFETCH(int, tls);
        SettingsStore store(m_dir.path());
        const AlertSettings settings(store, u"App"_s);
        auto set = [&](const char* key, const QString& value) {
            store.setValue(u"App"_s, alertSection(), QString::fromLatin1(key), value);
        };
        set("Email_SMTP", u"mail.example.com"_s);
        set("Email_SMTP_ORIG", u"backup@example.com"_s);
        set("Email", u"me@example.org"_s);
        set("Email_SMTP_USER", user);
        set("Email_SMTP_USR1", u" Secret "_s);
        if (port != u"-"_s)
            set("Email_SMTP_PORT", port);
        // The CA file comes from the environment variable, not from the settings.
        qputenv(kSmtpCaFileVariable, "/tmp/ca.pem");

        // Limits of 1000 and 2000; the second is the total time-out, which the request must carry.
        const SmtpRequestResult result = buildSmtpRequest(settings, SmtpLimits{1000, 2000});
        // On failure, the builder's error is shown.
        QVERIFY2(result.request, qPrintable(result.error));
        const SmtpRequest& request = *result.request;
        QCOMPARE(request.port.value_or(0), expectedPort);
        QCOMPARE(request.url, url);
        QCOMPARE(int(request.tls), tls);
        QCOMPARE(request.userName, user);
        // The password is passed on with its spaces, as stored.
        QCOMPARE(request.password, u" Secret "_s);
        QCOMPARE(request.senderAddress, u"backup@example.com"_s);
        QCOMPARE(request.recipientAddress, u"me@example.org"_s);
        QCOMPARE(request.caFile, u"/tmp/ca.pem"_s);
        QCOMPARE(request.limits.totalTimeoutMs, 2000);
    }

    void requestRefusals_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("port not a number") << u"Email_SMTP_PORT"_s << u"abc"_s;
        // A port must be a number in the port range, and 70000 is above 65535.
        QTest::newRow("port out of range") << u"Email_SMTP_PORT"_s << u"70000"_s;
        QTest::newRow("no server") << u"Email_SMTP"_s << QString();
        QTest::newRow("server with a path") << u"Email_SMTP"_s << u"evil.example/x?y"_s;
        QTest::newRow("server with a user") << u"Email_SMTP"_s << u"u@mail.example.com"_s;
        QTest::newRow("no sender") << u"Email_SMTP_ORIG"_s << QString();
        QTest::newRow("recipient with a header") << u"Email"_s << u"a@b.c Bcc: d@e.f"_s;
    }
    void requestRefusals()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        SettingsStore store(m_dir.path());
        const AlertSettings settings(store, u"App"_s);
        // Three valid values are stored first and then one key is overwritten, so each row fails
        // for its own value alone.
        store.setValue(u"App"_s, alertSection(), u"Email_SMTP"_s, u"mail.example.com"_s);
        store.setValue(u"App"_s, alertSection(), u"Email_SMTP_ORIG"_s, u"a@example.com"_s);
        store.setValue(u"App"_s, alertSection(), u"Email"_s, u"b@example.com"_s);
        store.setValue(u"App"_s, alertSection(), key, value);
        // Default limits are used here, as only the refusal is checked.
        const SmtpRequestResult result = buildSmtpRequest(settings);
        QVERIFY(!result.request);
        QVERIFY(!result.error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMailMessage)
#include "tst_mailmessage.moc"
