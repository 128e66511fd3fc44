#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>

namespace mirtavel {

// A byte count as the restore list shows it: Bytes below 1 KB, then whole KB,
// then MB and GB with two decimals, with the locale's separators (thousands
// always grouped). Negative counts give an empty text.
QString FormatSize(std::int64_t bytes, const QLocale& locale = QLocale());

} // namespace mirtavel
