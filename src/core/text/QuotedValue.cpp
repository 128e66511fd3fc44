/*
 * Quotes a value, keeps only its first kQuotedValueLength characters, and puts "..." after the
 * closing quote when it cuts.
 */
#include "core/text/QuotedValue.h"

namespace mirtavel {

QString quotedValue(const QString& value)
{
    if (value.size() <= kQuotedValueLength)
        return QLatin1Char('"') + value + QLatin1Char('"');
    return QLatin1Char('"') + value.left(kQuotedValueLength) + QLatin1String("\"...");
}

} // namespace mirtavel
