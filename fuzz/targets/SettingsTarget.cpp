// The settings (INI) reader: any bytes as a settings file, and before them up
// to 256 bytes (ended by a zero byte) of a value the user types. The document
// reads back as it was written; a value stored through the settings store
// reads back as typed, and every other value stays as it was.
#include "FuzzSupport.h"
#include "core/ini/IniDocument.h"
#include "core/settings/SettingsStore.h"

#include <QFile>
#include <QTemporaryDir>

using namespace mirtavel;
using mirtavel::fuzz::require;

namespace {

const QString kApplication = QStringLiteral("Fuzz");
const QString kSection = QStringLiteral("General");
const QString kKey = QStringLiteral("Email_SMTP_PASSWORD");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto [typed, bytes] = fuzz::splitAtZero(fuzz::bytesOf(data, size), 256);
    const IniDocument document = IniDocument::fromText(QString::fromUtf8(bytes));
    for (const QString& section : document.sections()) {
        for (const QString& key : document.keys(section))
            require(document.value(section, key).has_value(), "a listed key has a value");
    }
    require(IniDocument::fromText(document.toText()).lines() == document.lines(),
            "a document reads back as written");

    QTemporaryDir folder;
    SettingsStore store(folder.path());
    QFile file(store.filePath(kApplication));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return 0;
    file.close();
    const QString value = QString::fromUtf8(typed);
    if (!store.setValue(kApplication, kSection, kKey, value).isEmpty())
        return 0; // refused (a line break), nothing written
    require(store.find(kApplication, kSection, kKey) == value, "a stored value reads as typed");
    const IniDocument after = IniDocument::fromText(QString::fromUtf8([&] {
        QFile written(store.filePath(kApplication));
        return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    }()));
    const QString folded =
        IniDocument::foldName(kSection) + QLatin1Char('\n') + IniDocument::foldName(kKey);
    for (const QString& section : document.sections()) {
        for (const QString& key : document.keys(section)) {
            if (IniDocument::foldName(section) + QLatin1Char('\n') + IniDocument::foldName(key) ==
                folded)
                continue;
            require(after.rawValue(section, key) == document.rawValue(section, key),
                    "storing one value leaves the others as they were");
        }
    }
    return 0;
}
