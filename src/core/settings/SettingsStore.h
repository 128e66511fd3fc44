#pragma once

#include <QString>
#include <optional>

namespace mirtavel {

// The per-user settings store: named texts addressed by application name,
// section and key. Each application name has its own INI file in one folder
// (by default $XDG_CONFIG_HOME/mirtavel), written whole and atomically with
// mode 0600; lines the program does not own are kept as they were.
class SettingsStore
{
public:
    explicit SettingsStore(QString folder);

    // $XDG_CONFIG_HOME/mirtavel, else ~/.config/mirtavel.
    static QString defaultFolder();

    // The stored value, or nothing when the file, section or key is absent.
    std::optional<QString> find(const QString& application, const QString& section,
                                const QString& key) const;
    QString value(const QString& application, const QString& section, const QString& key,
                  const QString& defaultValue) const;

    // Both return an empty text on success, else the reason.
    QString setValue(const QString& application, const QString& section, const QString& key,
                     const QString& value);
    QString removeValue(const QString& application, const QString& section, const QString& key);

    const QString& folder() const { return m_folder; }
    // The file that holds one application's settings.
    QString filePath(const QString& application) const;

    // The file name of an application name: letters, digits, "-", "_" and "."
    // stay, every other byte of its UTF-8 form becomes %XX, so the name is
    // reversible and never holds "/" or starts with ".". Overlong names are
    // shortened and given a hash of the whole name.
    static QString fileNameFor(const QString& application);

private:
    QString m_folder;
};

} // namespace mirtavel
