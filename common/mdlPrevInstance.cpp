#include "common/mdlPrevInstance.h"

#include "common/mdlApp.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

#include <sys/socket.h>
#include <unistd.h>

namespace mdlPrevInstance {
namespace {

constexpr int kWaitMs = 5000;        // for a running instance to answer
constexpr qsizetype kMaxRequest = 1024;

// The lock lives as long as the application object, like the server: both go when it is
// destroyed, while the folder that holds them is still there.
class LockHolder : public QObject {
public:
    LockHolder(std::unique_ptr<QLockFile> lock, QObject* parent) : QObject(parent), lock_(std::move(lock)) {}

private:
    std::unique_ptr<QLockFile> lock_;
};

QPointer<LockHolder> g_lock;
QPointer<QLocalServer> g_server;
std::function<bool()> g_activate;

// Per user and program folder, in the user's runtime folder when there is one.
QString BasePath()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::tempPath();
    QString appPath = QFileInfo(mdlApp::GetAppPath()).canonicalFilePath();
    if (appPath.isEmpty())
        appPath = mdlApp::GetAppPath();
    const QByteArray key = QCryptographicHash::hash(appPath.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return folder + QStringLiteral("/quillet-%1-").arg(::getuid()) + QString::fromLatin1(key);
}

// The activation token of a Wayland launcher, passed on so that the compositor lets the
// running instance take the focus.
QByteArray CleanToken(const QByteArray& token)
{
    if (token.size() > 512)
        return {};
    for (char c : token)
        if (c <= ' ' || c > '~')
            return {};
    return token;
}

void Answer(QLocalSocket* socket)
{
    QByteArray buffer = socket->property("request").toByteArray() + socket->readAll();
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0) {
        if (buffer.size() > kMaxRequest)
            socket->abort();
        else
            socket->setProperty("request", buffer);
        return;
    }
    const QList<QByteArray> words = buffer.left(end).split(' ');
    bool found = false;
    if (words.value(0) == "activate") {
        const QByteArray token = CleanToken(words.value(1));
        if (!token.isEmpty())
            qputenv("XDG_ACTIVATION_TOKEN", token);
        found = ActivateOwnWindow();
    }
    socket->write(found ? "1\n" : "0\n");
    socket->flush();
    socket->disconnectFromServer();
}

void StartServer()
{
    const QString path = BasePath() + QStringLiteral(".sock");
    // We hold the lock, so a socket file left there belongs to an instance that died.
    QLocalServer::removeServer(path);
    auto* server = new QLocalServer(QCoreApplication::instance());
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        delete server;
        return;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] { Answer(socket); });
            if (socket->bytesAvailable() > 0)
                Answer(socket);
        }
    });
    g_server = server;
}

bool TakeLock(QLockFile& lock)
{
    return lock.tryLock(0);
}

// Asks the running instance; nullopt when it cannot be reached yet.
std::optional<bool> AskRunning(const QString& path, const QDeadlineTimer& deadline)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(static_cast<int>(qMin<qint64>(deadline.remainingTime(), 200))))
        return std::nullopt;
    // In a shared temporary folder the socket may be another user's: trust only our own.
    struct ucred peer {};
    socklen_t size = sizeof peer;
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        peer.uid != ::getuid())
        return false;
    QByteArray request = "activate";
    const QByteArray token = CleanToken(qgetenv("XDG_ACTIVATION_TOKEN"));
    if (!token.isEmpty())
        request += ' ' + token;
    socket.write(request + '\n');
    socket.flush();
    QByteArray reply;
    while (!reply.contains('\n') && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(static_cast<int>(qMax<qint64>(deadline.remainingTime(), 1))))
            break;
        reply += socket.readAll();
    }
    return reply.startsWith("1\n");
}

} // namespace

bool IsFirstInstance()
{
    return g_lock != nullptr;
}

void SetActivateHook(std::function<bool()> Activate)
{
    g_activate = std::move(Activate);
}

bool ActivateOwnWindow()
{
    return g_activate && g_activate();
}

bool CheckPrevInstance()
{
    if (g_lock || !QCoreApplication::instance())
        return false;
    const QString base = BasePath();
    auto lock = std::make_unique<QLockFile>(base + QStringLiteral(".lock"));
    // Stale only when its process is gone, however long the program has been running.
    lock->setStaleLockTime(0);

    const QDeadlineTimer deadline(kWaitMs);
    const QString socketPath = base + QStringLiteral(".sock");
    for (;;) {
        if (TakeLock(*lock)) {
            g_lock = new LockHolder(std::move(lock), QCoreApplication::instance());
            StartServer();
            return false;
        }
        if (lock->error() != QLockFile::LockFailedError)
            return false; // no lock possible (folder not writable): run without the check
        // Another copy owns the folder, whatever it is doing (start-up questions, a
        // conversion): two copies must never work on one log.mdb, so this one ends even when
        // the first has nothing to raise or does not answer.
        if (AskRunning(socketPath, deadline))
            return true;
        if (deadline.hasExpired())
            return true;
        QThread::msleep(20);
    }
}

} // namespace mdlPrevInstance
