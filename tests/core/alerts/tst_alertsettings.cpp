/*
 * Checks the alert settings against a settings store in a temporary folder. It covers how each
 * key's typed value is trimmed, lower-cased or kept as typed before storing, and which values are
 * refused. It also covers the defaults read and shown in each language, the separate section each
 * language uses, and how the channel number is read back.
 */
#include "core/alerts/AlertSettings.h"
#include "core/text/Texts.h"

#include <QTemporaryDir>
#include <QTest>

using namespace mirtavel;
using namespace Qt::StringLiterals;

class TestAlertSettings : public QObject
{
    Q_OBJECT

private:
    // One folder serves the whole test class; cleanup removes and recreates it, so every test
    // function starts with an empty store.
    QTemporaryDir m_dir;

private slots:
    void init() { setDefaultLang(kEnglish); }
    void cleanup()
    {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        setDefaultLang(kLanguageNotChosen);
    }

    void storingRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // Addresses, server, user and sender are trimmed and lower-cased; the network target and
        // the password keep their spaces and case; port and channel are trimmed, and a port that
        // is not a number is still stored, lower-cased.
        QTest::newRow("recipient trimmed, lower case")
            << u"Email"_s << u" Me@Example.COM "_s << u"me@example.com"_s;
        QTest::newRow("network target as typed")
            << u"NETSEND"_s << u" Office PC "_s << u" Office PC "_s;
        QTest::newRow("server") << u"Email_SMTP"_s << u" SMTP.Example.com"_s
                                << u"smtp.example.com"_s;
        QTest::newRow("user") << u"Email_SMTP_USER"_s << u"Joe "_s << u"joe"_s;
        QTest::newRow("password kept as typed")
            << u"Email_SMTP_USR1"_s << u" PaSs \"1\" "_s << u" PaSs \"1\" "_s;
        QTest::newRow("sender") << u"Email_SMTP_ORIG"_s << u"Backup@Example.com "_s
                                << u"backup@example.com"_s;
        QTest::newRow("port trimmed") << u"Email_SMTP_PORT"_s << u" 587 "_s << u"587"_s;
        QTest::newRow("port not a number stored all the same")
            << u"Email_SMTP_PORT"_s << u" ABC "_s << u"abc"_s;
        QTest::newRow("channel") << u"message"_s << u" 2 "_s << u"2"_s;
    }
    void storingRules()
    {
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        SettingsStore store(m_dir.path());
        AlertSettings settings = AlertSettings::forLanguageInForce(store);
        // Key names are matched without regard to case: this row says "message" where the other
        // tests say "Message".
        const auto alertKey = alertKeyByName(key);
        QVERIFY(alertKey);
        // An empty message from store() means the value was taken.
        QCOMPARE(settings.store(*alertKey, typed), QString());
        QCOMPARE(settings.read(*alertKey), stored);
        // In English the settings live under the application "Automatic BackUp", section
        // "General", with the key as alertKeyInfo names it.
        QCOMPARE(store.find(QStringLiteral("Automatic BackUp"), QStringLiteral("General"),
                            QString::fromLatin1(alertKeyInfo(*alertKey).name)),
                 std::optional<QString>(stored));
    }

    void refusedValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        // Each row breaks one rule: a channel of 3 or a word, a server name of 51 characters, a
        // port of 7 digits, and a line break that would start a new mail header line.
        QTest::newRow("channel 3") << u"Message"_s << u"3"_s;
        QTest::newRow("channel word") << u"Message"_s << u"email"_s;
        QTest::newRow("server over 50") << u"Email_SMTP"_s << QString(51, QLatin1Char('s'));
        QTest::newRow("port over 6") << u"Email_SMTP_PORT"_s << u"1234567"_s;
        QTest::newRow("line break") << u"NETSEND"_s << u"pc\nBcc: x"_s;
    }
    void refusedValues()
    {
        QFETCH(QString, key);
        QFETCH(QString, typed);
        SettingsStore store(m_dir.path());
        AlertSettings settings = AlertSettings::forLanguageInForce(store);
        QVERIFY(!settings.store(*alertKeyByName(key), typed).isEmpty());
        // A refusal must leave the key unstored.
        QVERIFY(!settings.isStored(*alertKeyByName(key)));
    }

    void defaults_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("shown");
        QTest::newRow("channel") << int(kEnglish) << u"Message"_s << u"0"_s << u"0"_s;
        QTest::newRow("en recipient") << int(kEnglish) << u"Email"_s << u"your.name@example.com"_s
                                      << u"your.name@example.com"_s;
        QTest::newRow("pt recipient")
            << int(kPortuguese) << u"Email"_s << u"seu.nome@exemplo.com.br"_s
            << u"seu.nome@exemplo.com.br"_s;
        // The network target reads "*" from the store but is shown as the language's placeholder
        // computer name; the other keys show what they read, and the server has no default.
        QTest::newRow("en target")
            << int(kEnglish) << u"NETSEND"_s << u"*"_s << u"Yourcomputername"_s;
        QTest::newRow("pt target")
            << int(kPortuguese) << u"NETSEND"_s << u"*"_s << u"Nomedoseucomputador"_s;
        QTest::newRow("port") << int(kEnglish) << u"Email_SMTP_PORT"_s << u"25"_s << u"25"_s;
        QTest::newRow("server") << int(kEnglish) << u"Email_SMTP"_s << u""_s << u""_s;
    }
    void defaults()
    {
        QFETCH(int, language);
        QFETCH(QString, key);
        QFETCH(QString, read);
        QFETCH(QString, shown);
        // The language is set before the settings are made, because forLanguageInForce picks its
        // section by the language in force at that moment.
        setDefaultLang(static_cast<std::int16_t>(language));
        SettingsStore store(m_dir.path());
        const AlertSettings settings = AlertSettings::forLanguageInForce(store);
        QCOMPARE(settings.read(*alertKeyByName(key)), read);
        QCOMPARE(settings.shown(*alertKeyByName(key)), shown);
    }

    void eachLanguageHasItsOwnSet()
    {
        SettingsStore store(m_dir.path());
        setDefaultLang(kEnglish);
        QCOMPARE(AlertSettings::forLanguageInForce(store).store(AlertKey::SmtpServer,
                                                                QStringLiteral("en.example")),
                 QString());
        setDefaultLang(kPortuguese);
        const AlertSettings portuguese = AlertSettings::forLanguageInForce(store);
        // The Portuguese set lives under its own application name, so the English server stored
        // above is not seen there.
        QCOMPARE(portuguese.application(), QStringLiteral("BackUp automático"));
        QCOMPARE(portuguese.read(AlertKey::SmtpServer), QString());
        setDefaultLang(kEnglish);
        // Going back to English finds the value again, so switching language loses nothing.
        QCOMPARE(AlertSettings::forLanguageInForce(store).read(AlertKey::SmtpServer),
                 QStringLiteral("en.example"));
    }

    void channel_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("channel"); // -1: not a number
        QTest::newRow("e-mail") << u"1"_s << 1;
        QTest::newRow("not a number") << u"x"_s << -1;
        QTest::newRow("unknown number") << u"7"_s << 7;
    }
    void channel()
    {
        QFETCH(QString, stored);
        QFETCH(int, channel);
        SettingsStore store(m_dir.path());
        // Built on a named application directly, so the raw stored text can be written under that
        // same section before it is read.
        const AlertSettings settings(store, QStringLiteral("App"));
        store.setValue(QStringLiteral("App"), alertSection(), QStringLiteral("Message"), stored);
        // channel() gives no value for text that is not a number, and passes an unknown number
        // such as 7 through unchanged.
        QCOMPARE(settings.channel().value_or(-1), channel);
    }
};

QTEST_GUILESS_MAIN(TestAlertSettings)
#include "tst_alertsettings.moc"
