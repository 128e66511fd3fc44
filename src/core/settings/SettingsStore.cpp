/*
 * Keeps one INI file per application name in a single folder, with names mapped through
 * fileNameFor. Each call opens its file afresh through readDocument; nothing is cached between
 * calls. setValue and removeValue change one key and write the whole document back through
 * writeFileAtomically. Values are stored in a form the INI reader gives back unchanged, and
 * section or key names the INI text cannot hold are refused.
 */
#include "core/settings/SettingsStore.h"

#include "core/ini/IniDocument.h"
#include "core/platform/AtomicFile.h"
#include "core/platform/ProgramFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace mirtavel {

namespace {

// A long name is cut to 135 bytes, then '~' and the 64 hex digits of its hash are added: 135 + 1 +
// 64 = 200, before ".ini".
constexpr qsizetype kMaxFileNameBytes = 200; // well under NAME_MAX with the suffix

bool keepsAsIs(char c, bool first)
{
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    // A leading dot is escaped, so ".x" becomes "%2Ex" and no name can be "." or "..".
    return alnum || c == '-' || c == '_' || (c == '.' && !first);
}

// Writes a value so that reading it back through the INI reader, which trims
// blanks and drops one pair of enclosing quotes, gives the same text.
QString storedForm(const QString& value)
{
    // For example, " a " would read back as "a", so it is stored inside quotes.
    if (IniDocument::readForm(value) == value)
        return value;
    return QLatin1Char('"') + value + QLatin1Char('"');
}

bool holdsLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

bool isBadName(const QString& name)
{
    // '=' would split the key from its value, and brackets would read as a section header.
    return name.trimmed().isEmpty() || holdsLineBreak(name) || name.contains(QLatin1Char('=')) ||
           name.contains(QLatin1Char('[')) || name.contains(QLatin1Char(']'));
}

} // namespace

SettingsStore::SettingsStore(QString folder) : m_folder(std::move(folder)) {}

QString SettingsStore::defaultFolder()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(config + QStringLiteral("/mirtavel"));
}

QString SettingsStore::fileNameFor(const QString& application)
{
    const QByteArray utf8 = application.toUtf8();
    QByteArray name;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        // Each UTF-8 byte is tested on its own: "my app" becomes "my%20app". Case is kept, so
        // "mirtavel" and "Mirtavel" give different names.
        if (keepsAsIs(c, i == 0))
            name += c;
        else
            name += '%' + QByteArray::number(static_cast<unsigned char>(c), 16)
                              .rightJustified(2, '0')
                              .toUpper();
    }
    // An empty application name maps to "%.ini".
    if (name.isEmpty())
        name = "%";
    if (name.size() > kMaxFileNameBytes) {
        // The hash covers the whole name, so long names that share their first 135 bytes still get
        // different files.
        const QByteArray hash = QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex();
        name = name.left(kMaxFileNameBytes - 65) + '~' + hash;
    }
    return QString::fromLatin1(name) + QStringLiteral(".ini");
}

QString SettingsStore::filePath(const QString& application) const
{
    return m_folder + QLatin1Char('/') + fileNameFor(application);
}

namespace {

std::optional<IniDocument> readDocument(const QString& path, QString* error)
{
    QFile file(path);
    // A missing file reads as an empty document, not as an error.
    if (!file.exists())
        return IniDocument();
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return IniDocument::fromText(QString::fromUtf8(file.readAll()));
}

} // namespace

std::optional<QString> SettingsStore::find(const QString& application, const QString& section,
                                           const QString& key) const
{
    // To the caller, an unreadable file looks the same as an absent key.
    const auto document = readDocument(filePath(application), nullptr);
    if (!document)
        return std::nullopt;
    return document->value(section, key);
}

QString SettingsStore::value(const QString& application, const QString& section, const QString& key,
                             const QString& defaultValue) const
{
    return find(application, section, key).value_or(defaultValue);
}

QString SettingsStore::setValue(const QString& application, const QString& section,
                                const QString& key, const QString& value)
{
    // Names and value are checked before anything on disk changes.
    if (isBadName(section) || isBadName(key))
        return QStringLiteral("invalid section or key name");
    if (holdsLineBreak(value))
        return QStringLiteral("a setting cannot hold a line break");
    QString error;
    if (!makePrivateFolder(m_folder, &error))
        return error;
    const QString path = filePath(application);
    // An existing file that cannot be read stops the write, so it is never replaced by a document
    // holding only the new key.
    auto document = readDocument(path, &error);
    if (!document)
        return error;
    document->setValue(section, key, storedForm(value));
    return writeFileAtomically(path, document->toText().toUtf8());
}

QString SettingsStore::removeValue(const QString& application, const QString& section,
                                   const QString& key)
{
    const QString path = filePath(application);
    // With no file there is nothing to remove, and no file is made.
    if (!QFile::exists(path))
        return QString();
    QString error;
    auto document = readDocument(path, &error);
    if (!document)
        return error;
    document->removeKey(section, key);
    // The document is written back even when the key was not there.
    return writeFileAtomically(path, document->toText().toUtf8());
}

} // namespace mirtavel
