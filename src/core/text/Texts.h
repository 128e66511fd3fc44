#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace mirtavel {

// Language offsets added to a Portuguese text number.
inline constexpr std::int16_t kPortuguese = 0;
inline constexpr std::int16_t kEnglish = 900;
inline constexpr std::int16_t kLanguageNotChosen = 777;

// The program-wide language offset (DefaultLang).
std::int16_t defaultLang();
void setDefaultLang(std::int16_t offset);

// The text stored under exactly this number, if any.
std::optional<QString> textByNumber(int number);

class MissingText : public std::runtime_error
{
public:
    explicit MissingText(int number);
    int number() const { return m_number; }

private:
    int m_number;
};

// Text N in the language in force: number N + DefaultLang, added in 16-bit arithmetic.
// Throws MissingText when that number holds no text.
QString ResText(int n);
QString ResText(int n, std::int16_t languageOffset);
// Text N in the language in force, or an empty text when there is none: for log
// lines and alerts, which go out without their words rather than not at all.
QString textOrEmpty(int n);

// The offset that follows the user's locale when no choice is stored.
std::int16_t languageFromLocale();

} // namespace mirtavel
