#include "ping/tcp_ping.h"

#include <QCoro/QCoroSignal>

#include <QDeadlineTimer>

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
    // Waits for the outcome itself: QCoro's connect wait ignores a refusal and sits out the limit.
    socket->connectToHost(host, quint16(port));
    const QDeadlineTimer deadline(limit);
    while (socket->state() != QAbstractSocket::ConnectedState &&
           socket->state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        co_await qCoro(socket.get(), &QAbstractSocket::stateChanged,
                       std::chrono::milliseconds(qMax<qint64>(1, deadline.remainingTime())));
    }
    const bool connected = socket->state() == QAbstractSocket::ConnectedState;
    const qint64 elapsed = stopwatch.elapsed();
    socket->abort();
    if (!connected)
        co_return std::nullopt;
    co_return int(elapsed);
}
