/*
 * Keeps one table giving each alert key its stored name, its defaults, its storing rule and its
 * length limit. The keys are read and written through a SettingsStore, in section "General" under
 * an application name. Reads go through stored, which always looks up the password first so that a
 * non-empty one marks the process as holding a secret. Writes pass valueProblem, then storedForm,
 * before they reach the store.
 */
#include "core/alerts/AlertSettings.h"

#include "core/platform/SecretMemory.h"
#include "core/text/Texts.h"

namespace mirtavel {

namespace {

// Shared by the keys whose sender default and settings default are both the empty text.
constexpr SettingDefault kEmpty{"", 0};

// The password is kept as typed: lower-casing or trimming it would make a
// right password wrong.
constexpr std::array<AlertKeyInfo, 8> kTable{{
    {AlertKey::Message, "Message", {"0", 0}, {"0", 0}, StoringRule::Channel, 1},
    {AlertKey::Email, "Email", {"", 238}, {"", 238}, StoringRule::TrimmedLower, 0},
    {AlertKey::NetSend, "NETSEND", {"*", 0}, {"", 239}, StoringRule::AsTyped, 0},
    {AlertKey::SmtpServer, "Email_SMTP", kEmpty, kEmpty, StoringRule::TrimmedLower, 50},
    {AlertKey::SmtpUser, "Email_SMTP_USER", kEmpty, kEmpty, StoringRule::TrimmedLower, 50},
    {AlertKey::SmtpPassword, "Email_SMTP_USR1", kEmpty, kEmpty, StoringRule::AsTyped, 50},
    {AlertKey::SmtpSender, "Email_SMTP_ORIG", kEmpty, kEmpty, StoringRule::TrimmedLower, 50},
    {AlertKey::SmtpPort, "Email_SMTP_PORT", {"25", 0}, {"25", 0}, StoringRule::TrimmedLower, 6},
}};

QString defaultText(const SettingDefault& value)
{
    // A non-zero text number wins over the literal.
    if (value.textNumber != 0)
        return ResText(value.textNumber);
    return QString::fromLatin1(value.literal);
}

QString keyName(AlertKey key)
{
    return QString::fromLatin1(alertKeyInfo(key).name);
}

} // namespace

const std::array<AlertKeyInfo, 8>& alertKeyTable()
{
    return kTable;
}

const AlertKeyInfo& alertKeyInfo(AlertKey key)
{
    // A linear search over the table. Every AlertKey value has an entry, so the end is never
    // reached.
    for (const AlertKeyInfo& info : kTable) {
        if (info.key == key)
            return info;
    }
    Q_UNREACHABLE();
}

std::optional<AlertKey> alertKeyByName(const QString& name)
{
    for (const AlertKeyInfo& info : kTable) {
        // Case is ignored: "email_smtp" finds SmtpServer.
        if (name.compare(QLatin1String(info.name), Qt::CaseInsensitive) == 0)
            return info.key;
    }
    return std::nullopt;
}

QString alertSection()
{
    return QStringLiteral("General");
}

AlertSettings::AlertSettings(SettingsStore& store, QString application)
    : m_store(store), m_application(std::move(application))
{}

AlertSettings AlertSettings::forLanguageInForce(SettingsStore& store)
{
    return AlertSettings(store, ResText(123));
}

bool AlertSettings::isStored(AlertKey key) const
{
    return stored(key).has_value();
}

std::optional<QString> AlertSettings::stored(AlertKey key) const
{
    // Reading any key reads the whole file into memory, the password with it.
    const auto password =
        m_store.find(m_application, alertSection(), keyName(AlertKey::SmtpPassword));
    // keepSecretsOutOfDumps runs before any value is returned, whichever key was asked for.
    if (password && !password->isEmpty())
        keepSecretsOutOfDumps();
    // The password's own lookup is reused instead of making a second one.
    if (key == AlertKey::SmtpPassword)
        return password;
    return m_store.find(m_application, alertSection(), keyName(key));
}

QString AlertSettings::read(AlertKey key) const
{
    // Only an absent key gets the sender default; a stored empty text is returned as it is.
    if (auto value = stored(key))
        return *value;
    return defaultText(alertKeyInfo(key).sendDefault);
}

QString AlertSettings::shown(AlertKey key) const
{
    if (auto value = stored(key))
        return *value;
    // Of all the keys, only NETSEND has a shown default that differs from its sender default.
    return defaultText(alertKeyInfo(key).shownDefault);
}

std::optional<int> AlertSettings::channel() const
{
    bool ok = false;
    // Blanks are trimmed first: " 2 " gives 2, "x" gives nothing, and an absent key gives the
    // default "0". The range is not checked here.
    const int number = read(AlertKey::Message).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

QString AlertSettings::storedForm(AlertKey key, const QString& typed)
{
    switch (alertKeyInfo(key).rule) {
    case StoringRule::Channel:
        return typed.trimmed();
    case StoringRule::AsTyped:
        return typed;
    case StoringRule::TrimmedLower:
        return typed.trimmed().toLower();
    }
    // Reached only for a rule value outside the enum.
    return typed;
}

QString AlertSettings::valueProblem(AlertKey key, const QString& typed)
{
    const AlertKeyInfo& info = alertKeyInfo(key);
    // Checked on the raw text, because trimming would hide a trailing line break: "host\n" is
    // refused.
    if (typed.contains(QLatin1Char('\n')) || typed.contains(QLatin1Char('\r')))
        return QStringLiteral("%1 cannot hold a line break").arg(QLatin1String(info.name));
    const QString value = storedForm(key, typed);
    // The channel is checked after trimming, so " 1 " passes and "3" does not.
    if (info.rule == StoringRule::Channel && value != QLatin1String("0") &&
        value != QLatin1String("1") && value != QLatin1String("2"))
        return QStringLiteral("Message is 0 (none), 1 (e-mail) or 2 (network message)");
    // The length counts the stored form. A port of six characters passes and seven do not; the
    // SMTP fields allow 50 characters after trimming.
    if (info.maxLength > 0 && value.size() > info.maxLength)
        return QStringLiteral("%1 holds at most %2 characters")
            .arg(QLatin1String(info.name))
            .arg(info.maxLength);
    return QString();
}

QString AlertSettings::store(AlertKey key, const QString& typed)
{
    // Marks the process before validating, because a typed password is already in memory even if
    // it is then refused.
    if (key == AlertKey::SmtpPassword && !typed.isEmpty())
        keepSecretsOutOfDumps();
    if (QString problem = valueProblem(key, typed); !problem.isEmpty())
        return problem;
    // The store's own answer, empty or a reason, is returned unchanged.
    return m_store.setValue(m_application, alertSection(), keyName(key), storedForm(key, typed));
}

} // namespace mirtavel
