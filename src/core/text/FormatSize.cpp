/*
 * Turns a byte count into text with a unit chosen by thresholds at powers of 1024, rounding to
 * whole KB and to two decimals for MB and GB.
 */
#include "core/text/FormatSize.h"

#include <cmath>

namespace mirtavel {

namespace {

constexpr std::int64_t kKilo = 1024;
constexpr std::int64_t kMega = kKilo * 1024;
constexpr std::int64_t kGiga = kMega * 1024;

} // namespace

QString FormatSize(std::int64_t bytes, const QLocale& locale)
{
    if (bytes < 0)
        return {};
    QLocale grouped = locale;
    // Clearing OmitGroupSeparator keeps grouping even when the caller's locale turns it off.
    grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    if (bytes < kKilo)
        return QString::number(bytes) + QLatin1String(" Bytes");
    if (bytes < kMega) {
        // llround rounds halves away from zero: 1535 bytes gives 1 KB, 1536 gives 2 KB, and
        // 1048575 gives "1,024 KB".
        const auto whole = static_cast<qlonglong>(std::llround(static_cast<double>(bytes) / kKilo));
        return grouped.toString(whole) + QLatin1String(" KB");
    }
    if (bytes < kGiga)
        return grouped.toString(static_cast<double>(bytes) / kMega, 'f', 2) + QLatin1String(" MB");
    return grouped.toString(static_cast<double>(bytes) / kGiga, 'f', 2) + QLatin1String(" GB");
}

} // namespace mirtavel
