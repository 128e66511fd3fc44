#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace mirtavel::gui {

// One desktop program per program folder: a later start asks the running one
// to bring its window forward and ends. The two meet on a local socket that
// only this user can reach; the one thing it carries is that request.
class SingleInstance final : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(const QString& programFolder, QObject* parent = nullptr);

    // True when another program on this folder answered and was asked to come
    // forward; otherwise this one starts listening for later starts.
    bool handOver();

    // The socket's path for a program folder.
    static QString socketPath(const QString& programFolder);

signals:
    void raiseRequested();

private:
    void onConnection();

    QString m_path;
    QLocalServer m_server;
};

} // namespace mirtavel::gui
