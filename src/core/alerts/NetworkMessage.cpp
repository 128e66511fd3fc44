/*
 * Turns a target and a text into the programs that deliver it, then runs them through the
 * ProcessRunner. For this computer that is wall and, when installed, notify-send; for another host
 * it is wall run over ssh. send reports every program that failed, not just the first.
 */
#include "core/alerts/NetworkMessage.h"

#include "core/platform/HostName.h"
#include "core/text/QuotedValue.h"

namespace mirtavel {

namespace {

constexpr int kLocalTimeoutMs = 10000;
constexpr int kRemoteConnectSeconds = 10;
constexpr int kRemoteTimeoutMs = 30000;

} // namespace

NetworkMessage::NetworkMessage(ProcessRunner& runner, QString thisComputer, QString title)
    : m_runner(runner), m_thisComputer(std::move(thisComputer)), m_title(std::move(title))
{}

bool NetworkMessage::isThisComputer(const QString& target) const
{
    const QString name = target.trimmed();
    // The match is trimmed and case-blind; "*" and "localhost" count as this computer besides its
    // own name.
    return name == QLatin1String("*") || name.compare(m_thisComputer, Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

QList<ProcessRequest> NetworkMessage::requestsFor(const QString& target,
                                                  const QString& message) const
{
    // wall reads the text from standard input, and the added newline ends its last line.
    const QByteArray text = message.toUtf8() + '\n';
    if (isThisComputer(target)) {
        QList<ProcessRequest> requests{{QStringLiteral("wall"), {}, text, kLocalTimeoutMs}};
        if (m_runner.isAvailable(QStringLiteral("notify-send")))
            requests.append(
                {QStringLiteral("notify-send"),
                 {QStringLiteral("--app-name=Mirtavel"), QStringLiteral("--"), m_title, message},
                 {},
                 kLocalTimeoutMs});
        return requests;
    }
    const QString host = target.trimmed();
    // An invalid name yields no programs, which send turns into the "not a computer name" error.
    if (!isValidHostName(host))
        return {};
    return {{QStringLiteral("ssh"),
             {QStringLiteral("-o"), QStringLiteral("BatchMode=yes"), QStringLiteral("-o"),
              QStringLiteral("ConnectTimeout=%1").arg(kRemoteConnectSeconds), QStringLiteral("--"),
              host, QStringLiteral("wall")},
             text,
             kRemoteTimeoutMs}};
}

QString NetworkMessage::send(const QString& target, const QString& message, Wait wait)
{
    const QList<ProcessRequest> requests = requestsFor(target, message);
    if (requests.isEmpty())
        return QStringLiteral("%1 is not a computer name").arg(quotedValue(target));
    QStringList errors;
    for (const ProcessRequest& request : requests) {
        const ProcessOutcome outcome =
            wait == Wait::Yes ? m_runner.run(request) : m_runner.start(request);
        if (!outcome.ok)
            errors << outcome.error;
    }
    return errors.join(QStringLiteral("; "));
}

} // namespace mirtavel
