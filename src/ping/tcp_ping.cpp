#include "ping/tcp_ping.h"

#include <QCoro/QCoroAbstractSocket>

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QTcpSocket>

#include <memory>

QCoro::Task<std::optional<int>> tcpPing(QString host, int port, std::chrono::milliseconds limit)
{
    if (port <= 0 || port > 65535)
        co_return std::nullopt;
    // Deleted only once control is back in the event loop: the coroutine resumes from inside the
    // socket's own signal.
    std::unique_ptr<QTcpSocket, void (*)(QTcpSocket *)> socket(new QTcpSocket,
                                                               [](QTcpSocket *s) { s->deleteLater(); });
    // The probe measures the way to the server itself, never through a proxy of the environment.
    socket->setProxy(QNetworkProxy::NoProxy);

    QElapsedTimer stopwatch;
    stopwatch.start();
    const bool connected =
        co_await qCoro(socket.get())
            .connectToHost(host, quint16(port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol, limit);
    const qint64 elapsed = stopwatch.elapsed();
    socket->abort();
    if (!connected)
        co_return std::nullopt;
    co_return int(elapsed);
}
