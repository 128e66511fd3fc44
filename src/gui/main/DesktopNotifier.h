#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

namespace mirtavel {
struct RunOutcome;
}

namespace mirtavel::gui {

// A run the user is told of, in the language in force.
struct RunNotice
{
    QString summary;    // names the job
    QString body;       // the reason, or what the run did
    bool failed = true; // a failure asks for attention; a success does not
};

// A failed medium, a failed archive or error lines; nothing for a clean run,
// a run with warnings only, a run that was stopped, or a job that was failing
// already (the same outage).
std::optional<RunNotice> failureNotice(const QString& nome, const RunOutcome& outcome);

// A run that succeeded (warnings allowed), with what it did; nothing for any
// other run. Shown only when the user asked for it.
std::optional<RunNotice> successNotice(const QString& nome, const RunOutcome& outcome);

// Desktop notifications of runs. A click on one asks for the job's log.
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void notify(const QString& nome, const RunNotice& notice) = 0;

signals:
    void logRequested(const QString& nome);
};

// The freedesktop notification service on the session bus
// (org.freedesktop.Notifications). Calls never wait for the service.
class DBusNotifier final : public DesktopNotifier
{
    Q_OBJECT
public:
    explicit DBusNotifier(QObject* parent = nullptr);
    void notify(const QString& nome, const RunNotice& notice) override;

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    QHash<uint, QString> m_jobs; // notification id -> job name
};

} // namespace mirtavel::gui
