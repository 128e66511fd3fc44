/*
 * Reads and writes the language offset in the settings store under two application names whose
 * files differ only in case. Reading prefers the current name and falls back to the former one.
 * Writing and moving store under the current name first, and only then clear the former file
 * through removeFormer. removeFormer compares device and inode, so it never empties a file that is
 * really the one just written.
 */
#include "core/settings/LanguageSetting.h"

#include "core/text/Texts.h"

#include <QFile>
#include <sys/stat.h>

namespace mirtavel {

namespace {

std::optional<QString> storedText(const SettingsStore& store)
{
    // A value under the current name wins even when the former file holds a different one.
    if (auto text = store.find(languageApplication(), languageSection(), languageKey()))
        return text;
    return store.find(formerLanguageApplication(), languageSection(), languageKey());
}

// On a file system that ignores case both names are one file: it must not be
// emptied of the choice just stored in it.
bool sameFile(const QString& a, const QString& b)
{
    // Both are zeroed; if either stat fails, the names count as different files.
    struct stat first
    {
    };
    struct stat second
    {
    };
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

QString removeFormer(SettingsStore& store)
{
    const QString former = store.filePath(formerLanguageApplication());
    // With no former file, or with both names pointing to one file, there is nothing to clear and
    // the call succeeds.
    if (!QFile::exists(former) || sameFile(former, store.filePath(languageApplication())))
        return QString();
    if (const QString error =
            store.removeValue(formerLanguageApplication(), languageSection(), languageKey());
        !error.isEmpty())
        return error;
    // Gone once nothing but the emptied section is left of it.
    QFile file(former);
    // A file that cannot be read back is left in place without an error.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray rest = file.readAll().trimmed();
    file.close();
    // The file is deleted only when it is empty or holds nothing but the "[Lang]" header. Any
    // other section or key keeps it.
    if (rest.isEmpty() || rest == "[" + languageSection().toUtf8() + "]")
        QFile::remove(former);
    return QString();
}

} // namespace

QString languageApplication()
{
    return QStringLiteral("mirtavel");
}

QString formerLanguageApplication()
{
    return QStringLiteral("Mirtavel");
}

QString languageSection()
{
    return QStringLiteral("Lang");
}

QString languageKey()
{
    return QStringLiteral("DefaultLang");
}

std::optional<std::int16_t> storedLanguage(const SettingsStore& store)
{
    const auto text = storedText(store);
    if (!text)
        return std::nullopt;
    bool ok = false;
    // Blanks are trimmed, and text that does not fit a short, such as "40000", gives nothing.
    const short offset = text->trimmed().toShort(&ok);
    if (!ok)
        return std::nullopt;
    return offset;
}

std::int16_t languageInForce(const SettingsStore& store)
{
    // The locale's offset is worked out on each call and is not stored.
    return storedLanguage(store).value_or(languageFromLocale());
}

QString storeLanguage(SettingsStore& store, std::int16_t offset)
{
    if (const QString error = store.setValue(languageApplication(), languageSection(),
                                             languageKey(), QString::number(offset));
        !error.isEmpty())
        return error;
    // A failed store returns before the former file is touched, so the choice is never lost.
    return removeFormer(store);
}

QString moveFormerLanguageSetting(SettingsStore& store)
{
    const auto former = store.find(formerLanguageApplication(), languageSection(), languageKey());
    if (!former)
        return QString();
    // A value already under the current name is kept, and the former copy is dropped.
    if (!store.find(languageApplication(), languageSection(), languageKey())) {
        if (const QString error =
                store.setValue(languageApplication(), languageSection(), languageKey(), *former);
            !error.isEmpty())
            return error;
    }
    return removeFormer(store);
}

} // namespace mirtavel
