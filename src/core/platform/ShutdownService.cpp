/*
 * Builds the ssh request for a remote power-off and supplies the refusing service, whose every
 * answer carries one shared text.
 */
#include "core/platform/ShutdownService.h"

namespace mirtavel {

namespace {

const QString& disabledText()
{
    static const QString text = QStringLiteral("shutdown is switched off (MIRTAVEL_NO_SHUTDOWN)");
    return text;
}

} // namespace

ProcessRequest remoteShutdownRequest(const QString& host)
{
    // BatchMode=yes makes ssh fail instead of asking for a password, and ConnectTimeout caps the
    // connection attempt at 10 seconds.
    return {QStringLiteral("ssh"),
            {QStringLiteral("-o"), QStringLiteral("BatchMode=yes"), QStringLiteral("-o"),
             QStringLiteral("ConnectTimeout=10"), QStringLiteral("--"), host,
             QStringLiteral("systemctl"), QStringLiteral("poweroff")},
            {},
            30000};
}

PowerRightAnswer DisabledShutdownService::powerOffRight()
{
    return {PowerRight::Denied, disabledText()};
}

PowerRequestAnswer DisabledShutdownService::powerOff(int)
{
    return {false, disabledText()};
}

PowerRequestAnswer DisabledShutdownService::powerOffRemote(const QString&)
{
    return {false, disabledText()};
}

} // namespace mirtavel
