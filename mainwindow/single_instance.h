#pragma once
// One running program per user: a lock file says who runs, and a local socket lets a second start ask
// the running one to come to the front before it ends.
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace hvn {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // name: a file-name-safe name of the program; lockDir: where the lock file lies (the user's
    // runtime or temporary folder when empty).
    explicit SingleInstance(const QString &name, const QString &lockDir = QString(),
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this is the only running instance (the lock is taken and the socket listens).
    bool acquire();
    // The program file of the running instance, as the lock names its process; empty when unknown.
    QString runningProgram() const;
    // Asks the running instance to come to the front; false when none answered.
    bool askRunningToFront(int timeoutMs = 1000);
    // Lets the lock go (before the program starts itself again).
    void release();

signals:
    void frontRequested();

private:
    QString Name;
    QString LockPath;
    std::unique_ptr<QLockFile> Lock;
    QLocalServer *Server = nullptr;
};

} // namespace hvn
