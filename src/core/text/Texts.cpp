/*
 * Keeps a program-wide language offset and looks up numbered texts in the sorted table by adding
 * that offset to a Portuguese number. For example, under kEnglish (900) text 122 is looked up as
 * 1022. ResText throws MissingText when the sum has no entry, and textOrEmpty turns that case into
 * an empty text.
 */
#include "core/text/Texts.h"

#include "core/text/TextTableData.h"

#include <QByteArray>
#include <algorithm>
#include <atomic>

namespace mirtavel {

namespace {
// Being atomic, the offset can be read and set from different threads without a data race. It
// holds kLanguageNotChosen until setDefaultLang stores another.
std::atomic<std::int16_t> g_defaultLang{kLanguageNotChosen};
}

std::int16_t defaultLang()
{
    return g_defaultLang.load();
}

void setDefaultLang(std::int16_t offset)
{
    g_defaultLang.store(offset);
}

std::optional<QString> textByNumber(int number)
{
    const auto& table = text::kTextTable;
    // The binary search relies on the table being sorted by number; a number that falls between
    // entries gives nothing.
    const auto it = std::lower_bound(table.begin(), table.end(), number,
                                     [](const text::TextEntry& e, int n) { return e.number < n; });
    if (it == table.end() || it->number != number)
        return std::nullopt;
    return QString::fromUtf8(it->utf8);
}

MissingText::MissingText(int number)
    : std::runtime_error("no text numbered " + std::to_string(number)), m_number(number)
{}

QString ResText(int n, std::int16_t languageOffset)
{
    // The sum wraps like the 16-bit arithmetic of the stored offset.
    const auto number = static_cast<std::int16_t>(static_cast<std::uint16_t>(n) +
                                                  static_cast<std::uint16_t>(languageOffset));
    if (auto text = textByNumber(number))
        return *text;
    throw MissingText(number);
}

QString ResText(int n)
{
    return ResText(n, defaultLang());
}

std::int16_t languageFromLocale()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray value = qgetenv(name);
        // Only the first variable that is set decides. A value starting with "pt" gives
        // Portuguese, any other value gives English, and none set gives English.
        if (!value.isEmpty())
            return value.startsWith("pt") ? kPortuguese : kEnglish;
    }
    return kEnglish;
}

QString textOrEmpty(int n)
{
    try {
        return ResText(n);
    } catch (const MissingText&) {
        return QString();
    }
}

} // namespace mirtavel
