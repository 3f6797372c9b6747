/*
 * Streams upload and download rates as JSON lines in one chunked HTTP response. A timer drives
 * each sample: the tick chooses a scripted or measured line, and the sender writes the headers
 * once, then the chunk. The object deletes itself when the client disconnects.
 */
#include "traffic_stream.h"

#include "connection_registry.h"

// The totals are read at the start, so earlier traffic doesn't count in the first sample.
TrafficStream::TrafficStream(QHttpServerResponder &&responder, ConnectionRegistry *registry, Script script,
                             QObject *parent)
    : QObject(parent)
    , m_responder(std::make_shared<QHttpServerResponder>(std::move(responder)))
    , m_socket(m_responder->socket())
    , m_registry(registry)
    , m_script(std::move(script))
    , m_lastUp(registry->uploadTotal())
    , m_lastDown(registry->downloadTotal())
{
    if (m_socket)
        connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    else
        deleteLater();
    connect(&m_timer, &QTimer::timeout, this, &TrafficStream::tick);
    m_timer.start(m_script.periodMs);
}

bool TrafficStream::send(const QByteArray &line)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        // Deletion is deferred, so the timer is stopped to prevent another tick before it.
        m_timer.stop();
        deleteLater();
        return false;
    }
    if (!m_headersSent) {
        // Like the engine, the status and headers go out with the first sample, a period after
        // the request.
        m_responder->writeStatusLine(QHttpServerResponder::StatusCode::Ok);
        m_responder->writeHeaders({{"Content-Type", "application/json"}, {"Transfer-Encoding", "chunked"}});
        m_headersSent = true;
    }
    // The chunk size is in hex and includes the newline: a 17-byte line is announced as 12.
    const QByteArray data = line + '\n';
    m_responder->writeBody(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
    return true;
}

void TrafficStream::tick()
{
    if (m_script.garbage && !send("<<not json>>"))
        return;
    // After the last scripted line the connection stays open without further scripted samples.
    if (m_script.lines) {
        if (!m_script.lines->isEmpty())
            send(m_script.lines->takeFirst().toUtf8());
        return;
    }
    const qint64 up = m_registry->uploadTotal();
    const qint64 down = m_registry->downloadTotal();
    // 500 bytes in 250 ms give 500 * 1000 / 250 = 2000. The minimum of 1 prevents division by
    // zero.
    const qint64 period = qMax(1, m_script.periodMs);
    // Bytes per second, whatever the period.
    const QByteArray line = "{\"up\":" + QByteArray::number((up - m_lastUp) * 1000 / period) +
                            ",\"down\":" + QByteArray::number((down - m_lastDown) * 1000 / period) + "}";
    m_lastUp = up;
    m_lastDown = down;
    send(line);
}
