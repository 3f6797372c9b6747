#include "app_state/single_instance.h"

#include "core/engine_paths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSet>
#include <QSysInfo>
#include <QTimer>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

#include <stdexcept>

namespace {

constexpr int kSocketWaitMs = 2000;
const QByteArray kShowRequest = "show\n";

QString lockPath(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("tarn-vpn.lock"));
}

QString markPath(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("handover"));
}

// The machine's name as QLockFile writes it into a lock.
QString lockHostName()
{
#ifdef Q_OS_WIN
    return qEnvironmentVariable("COMPUTERNAME");
#else
    return QSysInfo::machineHostName();
#endif
}

// The locks this process holds, by path.
QSet<QString> &heldHere()
{
    static QSet<QString> paths;
    return paths;
}

} // namespace

SingleInstance::SingleInstance(QString dataDir, QObject *parent)
    : QObject(parent)
    , m_dataDir(std::move(dataDir))
    , m_lock(lockPath(m_dataDir))
{
    // A lock is stale only when its holder is gone, never because it is old.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    if (m_lock.isLocked()) {
        m_lock.unlock();
        heldHere().remove(lockPath(m_dataDir));
    }
}

QString SingleInstance::serverName(const QString &dataDir)
{
    const QString canonical = QFileInfo(dataDir).absoluteFilePath();
    const QByteArray digest = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("tarn-vpn-") + QString::fromLatin1(digest.toHex().left(24));
}

bool SingleInstance::leaveHandOverMark(const QString &dataDir)
{
    // Made anew, never opened through what is there: a link planted under the name goes, and is
    // not followed to truncate the file it points at (one planted again in between fails the open).
    QFile::remove(markPath(dataDir));
    QFile mark(markPath(dataDir));
    return mark.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
           mark.write(QByteArray::number(QDateTime::currentSecsSinceEpoch())) > 0;
}

void SingleInstance::removeHandOverMark(const QString &dataDir)
{
    QFile::remove(markPath(dataDir));
}

bool SingleInstance::handOverPending() const
{
    const QFileInfo mark(markPath(m_dataDir));
    if (!mark.exists())
        return false;
    const qint64 age = mark.lastModified().secsTo(QDateTime::currentDateTime());
    return age >= -5 && age < kHandOverFreshFor.count();
}

SingleInstance::Role SingleInstance::claim(std::chrono::milliseconds handOverWait)
{
    // A folder that is not safely ours would let someone else hold the lock for us; that start
    // ends here (the caller says why) instead of stepping back in silence.
    engine_paths::ensureDataDirectory(m_dataDir);
    const bool waiting = handOverPending();
    if (!m_lock.tryLock(waiting ? int(handOverWait.count()) : 0) && !takeOverLockLeftUnderOurId()) {
        askPrimaryToShow(serverName(m_dataDir));
        return Role::Secondary;
    }
    heldHere().insert(lockPath(m_dataDir));
    if (waiting)
        removeHandOverMark(m_dataDir);
    if (!listen())
        qWarning("cannot listen for other starts of the program");
    return Role::Primary;
}

// A copy that was ended without unlocking (killed, a power cut) leaves its process id in the lock,
// and Windows gives ids out again: after a restart the same start order can give a new copy that
// very id. QLockFile then takes the lock for held by a running Tarn VPN, and the program would step
// back for a copy that does not exist at every start. A lock naming this process that this process
// did not take can only be such a leftover.
bool SingleInstance::takeOverLockLeftUnderOurId()
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (!m_lock.getLockInfo(&pid, &host, &application) || pid != QCoreApplication::applicationPid() ||
        host != lockHostName() || heldHere().contains(lockPath(m_dataDir)))
        return false;
    return m_lock.removeStaleLockFile() && m_lock.tryLock(0);
}

bool SingleInstance::listen()
{
    const QString name = serverName(m_dataDir);
    // We hold the lock, so a socket left under this name belongs to a copy that crashed.
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(m_server, &QLocalServer::newConnection, this, [this]() {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // A caller that never finishes its line is not waited for.
            QTimer::singleShot(kSocketWaitMs, socket, [socket]() {
                socket->abort();
                socket->deleteLater();
            });
            QObject::connect(socket, &QLocalSocket::readyRead, this, [this, socket]() {
                // Only the one fixed request is understood; anything else is dropped.
                if (socket->bytesAvailable() > kShowRequest.size()) {
                    socket->abort();
                    return;
                }
                if (!socket->canReadLine())
                    return;
                if (socket->readLine() == kShowRequest)
                    emit showRequested();
                socket->disconnectFromServer();
            });
        }
    });
    return m_server->listen(name);
}

void SingleInstance::askPrimaryToShow(const QString &name)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kSocketWaitMs))
        return;
#ifdef Q_OS_WIN
    // Windows lets only the foreground process hand the foreground on: without this, the running
    // copy's window would only flash in the taskbar. The pipe tells which process serves it.
    ULONG primary = 0;
    const auto pipe = reinterpret_cast<HANDLE>(socket.socketDescriptor());
    AllowSetForegroundWindow(GetNamedPipeServerProcessId(pipe, &primary) ? DWORD(primary) : ASFW_ANY);
#endif
    socket.write(kShowRequest);
    socket.waitForBytesWritten(kSocketWaitMs);
    socket.disconnectFromServer();
}
