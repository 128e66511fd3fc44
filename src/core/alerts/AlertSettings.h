#pragma once

#include "core/settings/SettingsStore.h"

#include <QString>
#include <array>
#include <optional>

namespace mirtavel {

// The alert settings, in section "General" under the program title of the
// language in force, so each language keeps its own set.
enum class AlertKey
{
    Message,
    Email,
    NetSend,
    SmtpServer,
    SmtpUser,
    SmtpPassword,
    SmtpSender,
    SmtpPort,
};

enum class AlertChannel
{
    None = 0,
    Email = 1,
    NetworkMessage = 2
};

// How a typed value is stored.
enum class StoringRule
{
    Channel,      // "0", "1" or "2"
    AsTyped,      // unchanged
    TrimmedLower, // blanks around removed, then lower case
};

// A default is a fixed text, or a numbered text of the language in force when
// textNumber is not 0.
struct SettingDefault
{
    const char* literal;
    int textNumber;
};

struct AlertKeyInfo
{
    AlertKey key;
    const char* name;
    SettingDefault sendDefault;  // what the sender reads when the key is absent
    SettingDefault shownDefault; // what the settings show when the key is absent
    StoringRule rule;
    int maxLength; // 0: no limit
};

// Every key in the order the settings are saved.
const std::array<AlertKeyInfo, 8>& alertKeyTable();
const AlertKeyInfo& alertKeyInfo(AlertKey key);
std::optional<AlertKey> alertKeyByName(const QString& name); // any case

QString alertSection();

class AlertSettings
{
public:
    // `application` is the program title (text 123) of the language in force.
    AlertSettings(SettingsStore& store, QString application);
    // The store under the program title of the language in force.
    static AlertSettings forLanguageInForce(SettingsStore& store);

    const QString& application() const { return m_application; }
    SettingsStore& store() const { return m_store; }

    bool isStored(AlertKey key) const;
    // The value with the sender's default.
    QString read(AlertKey key) const;
    // The value with the default that the settings show.
    QString shown(AlertKey key) const;
    // The channel; nothing when "Message" is not a number.
    std::optional<int> channel() const;

    // The value as the key's storing rule turns what was typed.
    static QString storedForm(AlertKey key, const QString& typed);
    // Why a typed value cannot be stored under the key, or an empty text.
    static QString valueProblem(AlertKey key, const QString& typed);
    // Stores a typed value by the key's rule: an empty text on success, else the reason.
    QString store(AlertKey key, const QString& typed);

private:
    // The stored value; reading a password marks the process as holding one.
    std::optional<QString> stored(AlertKey key) const;

    SettingsStore& m_store;
    QString m_application;
};

} // namespace mirtavel
