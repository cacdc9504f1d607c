/*
 * Keeps one running instance per lock file. acquire takes a QLockFile without waiting and, once it
 * holds it, listens on a local socket named from the program name and a hash of the lock path. A
 * later start that cannot acquire connects to that socket and sends a front request, and the
 * holder emits frontRequested on reading it. runningProgram resolves the lock holder's process id
 * through /proc, and release closes the server before unlocking; the destructor calls it.
 */
#include "mainwindow/single_instance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace hvn {

namespace {
const QByteArray FrontRequest("front\n");

QString serverName(const QString &name, const QString &lockPath) {
    // The socket belongs to the lock's folder, so two lock folders never share a server.
    return name + QLatin1Char('-') + QString::number(qHash(lockPath), 16);
}
} // namespace

SingleInstance::SingleInstance(const QString &name, const QString &lockDir, QObject *parent)
    : QObject(parent), Name(name) {
    QString dir = lockDir;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    LockPath = QDir(dir).filePath(name + QStringLiteral(".lock"));
}

SingleInstance::~SingleInstance() {
    release();
}

bool SingleInstance::acquire() {
    Lock = std::make_unique<QLockFile>(LockPath);
    Lock->setStaleLockTime(0);
    // A wait of 0 returns at once, so a second start never blocks on the lock.
    if (!Lock->tryLock(0)) {
        Lock.reset();
        return false;
    }
    const QString server = serverName(Name, LockPath);
    // A socket left by a program that died is ours to replace: we hold the lock.
    QLocalServer::removeServer(server);
    Server = new QLocalServer(this);
    Server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(Server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = Server->nextPendingConnection()) {
            // Each peer deletes itself once it disconnects.
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                // Compared without the newline, so "front" arrives with or without it; any other
                // text is ignored, yet the peer is still disconnected.
                if (peer->readAll().startsWith(FrontRequest.trimmed()))
                    emit frontRequested();
                peer->disconnectFromServer();
            });
        }
    });
    Server->listen(server);
    return true;
}

QString SingleInstance::runningProgram() const {
    qint64 pid = 0;
    QString host, app;
    // Empty when the lock info cannot be read or names no positive process id.
    if (!QLockFile(LockPath).getLockInfo(&pid, &host, &app) || pid <= 0)
        return {};
    // QFile::symLinkTarget gives an empty string when the /proc entry is not a readable link.
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
}

bool SingleInstance::askRunningToFront(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(serverName(Name, LockPath));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(FrontRequest);
    // True means the request was written in time, not that the other instance came to the front.
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return sent;
}

void SingleInstance::release() {
    // Server is deleted and nulled here, so a release followed by the destructor's call does
    // nothing the second time.
    if (Server) {
        Server->close();
        delete Server;
        Server = nullptr;
    }
    if (Lock) {
        Lock->unlock();
        Lock.reset();
    }
}

} // namespace hvn
