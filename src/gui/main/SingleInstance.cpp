/*
 * Derives one local-socket path per user and program folder, and lets a starting program either
 * reach an earlier one on it or become the listener itself. handOver takes a lock file beside the
 * socket, tries to connect and sends a single request line; if no one answers it removes a stale
 * socket and listens. Each later connection is read for one line, and only the exact request emits
 * raiseRequested.
 */
#include "gui/main/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <unistd.h>

namespace mirtavel::gui {

namespace {
constexpr int kWaitMs = 1000;
const QByteArray kRaise = QByteArrayLiteral("raise\n");
} // namespace

SingleInstance::SingleInstance(const QString& programFolder, QObject* parent)
    : QObject(parent), m_path(socketPath(programFolder))
{
    // The socket is made reachable only by the user who runs the program.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

QString SingleInstance::socketPath(const QString& programFolder)
{
    // The canonical path makes different spellings of one folder share one socket; it is empty for
    // a folder that does not exist, and then the path as given is hashed.
    const QString canonical = QFileInfo(programFolder).canonicalFilePath();
    // Only the first 16 hex characters of the SHA-256 go into the name, which keeps the socket
    // path short.
    const QByteArray hash =
        QCryptographicHash::hash((canonical.isEmpty() ? programFolder : canonical).toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    // The runtime folder when there is one, else the temporary folder; the user id in the name
    // keeps users apart there.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QStringLiteral("%1/mirtavel-%2-%3.socket")
        .arg(folder)
        .arg(::getuid())
        .arg(QString::fromLatin1(hash));
}

bool SingleInstance::handOver()
{
    // Two programs starting at once settle it one after the other.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    // Waits up to five seconds; the lock is released when handOver returns, after the listen
    // below, so a program that waited finds a listener.
    lock.tryLock(kWaitMs * 5);

    QLocalSocket socket;
    socket.connectToServer(m_path);
    // An answer within one second means another program owns this folder.
    if (socket.waitForConnected(kWaitMs)) {
        socket.write(kRaise);
        socket.waitForBytesWritten(kWaitMs);
        socket.disconnectFromServer();
        return true;
    }
    // Nobody answers: a socket left by a program that ended is removed.
    QLocalServer::removeServer(m_path);
    m_server.listen(m_path);
    return false;
}

void SingleInstance::onConnection()
{
    // Every pending connection is taken in one pass, since one signal may stand for several.
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        // Each socket deletes itself once disconnected.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Waits until a whole line has arrived, unless more bytes than the request's length
            // came without one; either way one read decides it and the connection is closed
            // afterwards.
            if (!socket->canReadLine() && socket->bytesAvailable() <= kRaise.size())
                return;
            const QByteArray line = socket->readLine(kRaise.size() + 1);
            if (line == kRaise)
                emit raiseRequested();
            socket->disconnectFromServer();
        });
    }
}

} // namespace mirtavel::gui
