/*
 * Asks systemd-logind over the system bus about this computer's power-off and starts ssh for a
 * remote one. Every bus call goes through askLogind, whose failures come back as error messages,
 * so callers test only the reply type. makeShutdownService picks this service or the refusing one
 * by the environment.
 */
#include "core/platform/SystemShutdownService.h"

#include "core/text/QuotedValue.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace mirtavel {

namespace {

constexpr int kBusTimeoutMs = 10000;

QDBusMessage askLogind(const QString& method, const QVariantList& arguments = {})
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // Without a bus an error message is returned, which callers see as not a reply and report by
    // its error text.
    if (!bus.isConnected())
        return QDBusMessage::createError(bus.lastError());
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), method);
    call.setArguments(arguments);
    // Blocks the calling thread for up to 10 seconds while waiting for logind's answer.
    return bus.call(call, QDBus::Block, kBusTimeoutMs);
}

} // namespace

SystemShutdownService::SystemShutdownService(ProcessRunner& runner) : m_runner(runner) {}

PowerRightAnswer SystemShutdownService::powerOffRight()
{
    const QDBusMessage reply = askLogind(QStringLiteral("CanPowerOff"));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {PowerRight::Unknown, reply.errorMessage()};
    // A reply without arguments yields an empty answer, which is reported as denied.
    const QString answer = reply.arguments().value(0).toString();
    // "challenge" means the request itself may still be allowed; let it decide.
    if (answer == QLatin1String("yes") || answer == QLatin1String("challenge"))
        return {PowerRight::Granted, QString()};
    return {PowerRight::Denied,
            QStringLiteral("logind answers %1 to CanPowerOff").arg(quotedValue(answer))};
}

PowerRequestAnswer SystemShutdownService::powerOff(int)
{
    // logind closes the session's programs itself; there is nothing to force.
    const QDBusMessage reply = askLogind(QStringLiteral("PowerOff"), {QVariant(false)});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {false, reply.errorMessage()};
    return {true, QString()};
}

PowerRequestAnswer SystemShutdownService::powerOffRemote(const QString& host)
{
    // Started, not waited for: a host that does not answer must not hold the program up.
    const ProcessOutcome outcome = m_runner.start(remoteShutdownRequest(host));
    return {outcome.ok, outcome.error};
}

std::unique_ptr<ShutdownService> makeShutdownService(ProcessRunner& runner)
{
    // Any non-empty value disables shutdown; a variable set to the empty string keeps the real
    // service.
    if (!qEnvironmentVariableIsEmpty("MIRTAVEL_NO_SHUTDOWN"))
        return std::make_unique<DisabledShutdownService>();
    return std::make_unique<SystemShutdownService>(runner);
}

} // namespace mirtavel
