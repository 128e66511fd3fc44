/*
 * Checks host names by the label rules, using one shared anchored pattern, and reads this
 * machine's name from Qt.
 */
#include "core/platform/HostName.h"

#include <QRegularExpression>
#include <QSysInfo>

namespace mirtavel {

bool isValidHostName(const QString& name)
{
    static const QRegularExpression label(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    QString trimmed = name;
    // One trailing dot (as in "host.example.") is accepted and not counted in the 253 characters.
    if (trimmed.endsWith(QLatin1Char('.')))
        trimmed.chop(1);
    if (trimmed.isEmpty() || trimmed.size() > 253)
        return false;
    // An empty label, as in "a..b" or ".a", fails the pattern, so the whole name is rejected.
    const QStringList labels = trimmed.split(QLatin1Char('.'));
    return std::all_of(labels.cbegin(), labels.cend(),
                       [](const QString& part) { return label.match(part).hasMatch(); });
}

QString localHostName()
{
    return QSysInfo::machineHostName();
}

} // namespace mirtavel
