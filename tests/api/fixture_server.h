/*
 * Answers HTTP requests on a loopback port from within the test's own event loop, so nothing here
 * happens until the test spins that loop. serve() gathers a connection's bytes until one request
 * is whole, records it, calls the hook and picks an answer; respond() then writes it, drips it or
 * hangs up. The choice is made anew for each request, so a test may change `answer`, `script` or
 * `location` between requests.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>

// Tests fill this by position, as in {200, "application/json", "", true} for a drip, so the order
// of the fields matters.
struct FixtureAnswer
{
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body = "{}";
    bool drip = false;      // sends headers, then one byte at a time, never finishing
    int delayMs = 0;        // the answer leaves this much later
    bool hangUp = false;    // reads the request, then closes the connection without an answer
    bool keepAlive = false; // leaves the connection open for the next request
};

// A scripted HTTP server on 127.0.0.1 that records what it receives and answers each request
// as told, including answers that never complete.
class FixtureServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    using Answer = FixtureAnswer;

    explicit FixtureServer(Answer answer = {}, std::function<void(const QByteArray &)> onHit = {})
        : answer(std::move(answer))
        , m_onHit(std::move(onHit))
    {
        // Port 0 lets the system pick a free port, which base() reads back; several servers can so
        // run side by side.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                serve(socket);
            }
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    Answer answer;
    // When set, chooses the answer for each request instead of `answer`.
    std::function<Answer(const Request &)> script;
    QByteArray location; // sent as the Location header of every answer when not empty
    QList<Request> requests;
    int answered = 0; // answers sent in full
    int connections = 0;

private:
    void serve(QTcpSocket *socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            Request request;
            // Splitting at '\n' leaves a '\r' at the end of each line, which trimmed() takes off.
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers[lines[i].left(colon).trimmed().toLower()] =
                        lines[i].mid(colon + 1).trimmed();
            }
            // A request without the header has no body. The 4 is the blank line's "\r\n\r\n": with
            // `end` at 60 and a length of 14, the request is whole at 78 bytes.
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            if (buffer->size() < end + 4 + length)
                return;
            request.body = buffer->mid(end + 4, length);
            buffer->remove(0, end + 4 + length);
            requests.append(request);
            if (m_onHit)
                m_onHit(request.target);
            const Answer chosen = script ? script(request) : answer;
            if (chosen.delayMs > 0) {
                QPointer<QTcpSocket> later(socket);
                // The socket is the timer's context, so a connection deleted during the delay
                // takes the pending answer with it.
                QTimer::singleShot(chosen.delayMs, socket, [this, later, chosen] {
                    if (later)
                        respond(later, chosen);
                });
            } else {
                respond(socket, chosen);
            }
        });
    }

    void respond(QTcpSocket *socket, const Answer &reply)
    {
        if (reply.hangUp) {
            socket->abort();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Fixture\r\n";
        if (!reply.contentType.isEmpty())
            head += "Content-Type: " + reply.contentType + "\r\n";
        if (!location.isEmpty())
            head += "Location: " + location + "\r\n";
        if (reply.drip) {
            // At one byte every 20 ms the promised million would take over five hours, so the
            // client has to end the exchange. The timer belongs to the socket and goes with it.
            socket->write(head + "Content-Length: 1000000\r\n\r\n");
            auto *timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write(" "); });
            timer->start(20);
            return;
        }
        if (reply.keepAlive) {
            ++answered;
            socket->write(head + "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" +
                          reply.body);
            return;
        }
        ++answered;
        socket->write(head + "Content-Length: " + QByteArray::number(reply.body.size()) +
                      "\r\nConnection: close\r\n\r\n" + reply.body);
        // Unlike abort(), this closes the connection after the pending bytes are written.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    std::function<void(const QByteArray &)> m_onHit;
};
