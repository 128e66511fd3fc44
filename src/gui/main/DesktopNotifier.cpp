/*
 * Decides which run outcomes deserve a desktop notice and sends them through the freedesktop
 * notification service over the session D-Bus. Each notice's id is mapped to its job's name once
 * the server replies. An action click then emits logRequested with that name, and a close removes
 * the mapping.
 */
#include "gui/main/DesktopNotifier.h"

#include "core/feedback/RunOutcomeText.h"
#include "core/schedule/RunSequence.h"
#include "core/text/Texts.h"
#include "gui/widgets/WindowTexts.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace mirtavel::gui {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kServerDecidesTimeout = -1;
constexpr int kDoneText = 462; // "Backup %1 done"
} // namespace

std::optional<RunNotice> failureNotice(const QString& nome, const RunOutcome& outcome)
{
    // Stopped runs and runs that were not due never get a notice.
    if (outcome.stopped || !outcome.due)
        return std::nullopt;
    // A job that keeps failing is notified once, when the outage begins, as its alert is.
    if (outcome.failed() && !outcome.saveFailed && !outcome.newOutage)
        return std::nullopt;
    QString reason;
    // The reasons are checked in order: media failure, then archive failure, then the error count.
    // Any other failure gives no notice.
    if (outcome.mediaFailed)
        reason = windowText(WindowText::MediaFailed);
    else if (outcome.archiveFailed)
        reason = windowText(WindowText::ArchiveFailed);
    else if (outcome.errors > 0)
        reason = windowText(WindowText::ErrorLines).arg(outcome.errors);
    else
        return std::nullopt;
    return RunNotice{windowText(WindowText::RunFailedSummary).arg(nome), reason, true};
}

std::optional<RunNotice> successNotice(const QString& nome, const RunOutcome& outcome)
{
    // Any outcome that gets a failure notice gets no success notice.
    if (!outcome.due || outcome.failed() || failureNotice(nome, outcome))
        return std::nullopt;
    return RunNotice{textOrEmpty(kDoneText).arg(nome), runSummaryLine(outcome, defaultLang()),
                     false};
}

DBusNotifier::DBusNotifier(QObject* parent) : DesktopNotifier(parent)
{
    // The server broadcasts these signals for all notifications; only ids recorded in m_jobs lead
    // to anything.
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(onClosed(uint, uint)));
}

void DBusNotifier::notify(const QString& nome, const RunNotice& notice)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The actions list pairs a key with a label; "default" is the key the server uses for a click
    // on the notice itself.
    const QStringList actions{QStringLiteral("default"), windowText(WindowText::OpenLog)};
    QVariantMap hints;
    // Freedesktop urgencies: 0 low, 1 normal.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(notice.failed ? 1 : 0));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("mirtavel"));
    // Servers may read the body as markup: a job name is data, never markup.
    const QString icon =
        notice.failed ? QStringLiteral("dialog-warning") : QStringLiteral("dialog-information");
    // Notify's arguments, in order: app name, replaces-id (0 for a new notice), icon, summary,
    // body, actions, hints and timeout.
    call << QStringLiteral("Mirtavel") << 0u << icon << notice.summary
         << notice.body.toHtmlEscaped() << actions << hints << kServerDecidesTimeout;
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    // The call is asynchronous, so the id is recorded only when the reply arrives; a click before
    // then finds no job.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, nome] {
        const QDBusPendingReply<uint> reply = *watcher;
        if (!reply.isError())
            m_jobs.insert(reply.value(), nome);
        watcher->deleteLater();
    });
}

void DBusNotifier::onActionInvoked(uint id, const QString& action)
{
    // Every action, the default click included, opens the job's log.
    Q_UNUSED(action);
    const auto found = m_jobs.constFind(id);
    if (found != m_jobs.constEnd())
        emit logRequested(*found);
}

void DBusNotifier::onClosed(uint id, uint reason)
{
    Q_UNUSED(reason);
    // Forgets the closed notice's job, so its id is no longer matched.
    m_jobs.remove(id);
}

} // namespace mirtavel::gui
