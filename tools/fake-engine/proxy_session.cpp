/*
 * Carries one proxy client from its first byte to the close. The first byte selects SOCKS5 or
 * HTTP, the handshake gathers in m_buffer until it is complete, and dial() then opens the upstream
 * socket. Once that connects, the session is entered in the registry and bytes are copied both
 * ways and counted there under m_id. m_stage decides what each socket signal may do. A session
 * that fails before relaying ends through refuse(), other endings go through finish(), and both
 * close the client before the session deletes itself.
 */
#include "proxy_session.h"

#include "connection_registry.h"
#include "engine_log.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QUrl>
#include <QtEndian>

namespace {

constexpr qsizetype kMaxHeader = 64 * 1024;

QByteArray socksReply(char code)
{
    // The lengths are given because the literals hold zero bytes, which would otherwise end them
    // early. The reply is 10 bytes: version, code, a reserved byte, address type IPv4, then an
    // all-zero address and port.
    return QByteArray("\x05", 1) + code + QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00", 8);
}

bool isProxyHeader(const QByteArray &name)
{
    const QByteArray lower = name.trimmed().toLower();
    return lower == "proxy-connection" || lower == "proxy-authorization";
}

} // namespace

ProxySession::ProxySession(QTcpSocket *client, ConnectionRegistry *registry, QString inboundTag,
                           bool anyDestination, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_registry(registry)
    , m_inboundTag(std::move(inboundTag))
    , m_anyDestination(anyDestination)
    , m_logId(QRandomGenerator::global()->generate())
{
    m_open.start();
    // The socket came from the server as its child; taking it over makes it die with the session.
    client->setParent(this);
    connect(client, &QTcpSocket::readyRead, this, &ProxySession::onClientData);
    connect(client, &QTcpSocket::disconnected, this, &ProxySession::finish);
    // An empty id asks all registered sessions to close. A session that has not reached relaying
    // has no m_id yet and ignores the request.
    connect(registry, &ConnectionRegistry::closeRequested, this, [this](const QString &id) {
        if (!m_id.isEmpty() && (id.isEmpty() || id == m_id)) {
            if (m_upstream)
                m_upstream->abort();
            if (m_client)
                m_client->abort();
            finish();
        }
    });
    // Bytes that arrived before the connect above will not raise readyRead again, so they are
    // handled here.
    if (client->bytesAvailable() > 0)
        onClientData();
}

void ProxySession::onClientData()
{
    if (!m_client)
        return;
    if (m_stage == Stage::relaying) {
        const QByteArray bytes = m_client->readAll();
        m_registry->countUpload(m_id, bytes.size());
        m_upstream->write(bytes);
        return;
    }
    // While the upstream is still being dialled, client bytes just collect here;
    // onUpstreamConnected() sends them on.
    m_buffer += m_client->readAll();
    if (m_stage == Stage::greeting && !m_buffer.isEmpty())
        m_stage = m_buffer.at(0) == '\x05' ? Stage::greeting : Stage::httpHeader;
    // Separate ifs rather than an else chain: one read may hold the greeting and the request
    // together, and each step moves m_stage on for the next.
    if (m_stage == Stage::greeting)
        readSocksGreeting();
    if (m_stage == Stage::socksRequest)
        readSocksRequest();
    if (m_stage == Stage::httpHeader)
        readHttpHeader();
}

void ProxySession::readSocksGreeting()
{
    // The second byte counts the methods that follow: 05 02 00 02 is complete at 4 bytes. The
    // uchar cast keeps counts above 127 from turning negative.
    if (m_buffer.size() < 2 || m_buffer.size() < 2 + uchar(m_buffer.at(1)))
        return;
    const QByteArray methods = m_buffer.mid(2, uchar(m_buffer.at(1)));
    m_buffer.remove(0, 2 + methods.size());
    // Method 00 is "no authentication", the one this proxy speaks; the answer ff tells the client
    // that none of its methods will do.
    if (!methods.contains('\x00')) {
        refuse(QByteArray("\x05\xff", 2));
        return;
    }
    m_client->write(QByteArray("\x05\x00", 2));
    m_stage = Stage::socksRequest;
}

void ProxySession::readSocksRequest()
{
    // Five bytes reach as far as the name length at index 4, which the domain form needs before
    // its full length is known.
    if (m_buffer.size() < 5)
        return;
    if (m_buffer.at(0) != '\x05') {
        refuse(socksReply('\x01'));
        return;
    }
    const char command = m_buffer.at(1);
    const char type = m_buffer.at(3);
    qsizetype length = 0;
    QString host;
    if (type == '\x01') {
        length = 4 + 4 + 2;
        if (m_buffer.size() < length)
            return;
        host = QHostAddress(qFromBigEndian<quint32>(m_buffer.constData() + 4)).toString();
    } else if (type == '\x03') {
        const int nameLength = uchar(m_buffer.at(4));
        // Four fixed bytes, the length byte, the name and two for the port: localhost (9) makes
        // 16. A shorter buffer is left untouched and parsed again from the start when more
        // arrives.
        length = 5 + nameLength + 2;
        if (m_buffer.size() < length)
            return;
        host = QString::fromLatin1(m_buffer.mid(5, nameLength));
    } else if (type == '\x04') {
        length = 4 + 16 + 2;
        if (m_buffer.size() < length)
            return;
        host = QHostAddress(reinterpret_cast<const quint8 *>(m_buffer.constData() + 4)).toString();
    } else {
        refuse(socksReply('\x08'));
        return;
    }
    const quint16 port = qFromBigEndian<quint16>(m_buffer.constData() + length - 2);
    m_buffer.remove(0, length);
    // Checked only after the whole request has been taken off the buffer; 01 is CONNECT, and other
    // commands get reply 07, "command not supported".
    if (command != '\x01') {
        refuse(socksReply('\x07'));
        return;
    }
    m_kind = Kind::socks;
    dial(host, port);
}

void ProxySession::readHttpHeader()
{
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    // An unfinished header waits for more bytes until the buffer passes kMaxHeader.
    if (end < 0) {
        if (m_buffer.size() > kMaxHeader)
            refuse("HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\n\r\n");
        return;
    }
    const QByteArray header = m_buffer.left(end);
    const QByteArray rest = m_buffer.mid(end + 4);
    m_buffer.clear();
    QList<QByteArray> lines = header.split('\n');
    // Splitting at the line feed leaves a carriage return on the lines, which trimming removes.
    for (QByteArray &line : lines)
        line = line.trimmed();
    const QList<QByteArray> requestLine = lines.takeFirst().split(' ');
    if (requestLine.size() != 3) {
        refuse("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
        return;
    }
    const QByteArray &method = requestLine.at(0);
    if (method == "CONNECT") {
        // CONNECT names only host:port, so a scheme is put in front for QUrl to parse it. A
        // missing port reads as -1 and is rejected, as there is no default to assume.
        const QUrl target(QStringLiteral("tcp://") + QString::fromLatin1(requestLine.at(1)));
        if (!target.isValid() || target.port() <= 0) {
            refuse("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
            return;
        }
        m_kind = Kind::httpConnect;
        m_firstBytes = rest;
        dial(target.host(), quint16(target.port()));
        return;
    }

    const QUrl target(QString::fromLatin1(requestLine.at(1)));
    if (target.scheme() != QLatin1String("http") || target.host().isEmpty()) {
        refuse("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
        return;
    }
    // The destination gets an ordinary request. Later requests on a kept-alive connection are
    // relayed as they come: servers accept the absolute form too.
    QByteArray path = target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (path.isEmpty())
        path = "/";
    QByteArray forwarded = method + ' ' + path + ' ' + requestLine.at(2) + "\r\n";
    for (const QByteArray &line : std::as_const(lines)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && isProxyHeader(line.left(colon)))
            continue;
        forwarded += line + "\r\n";
    }
    // The blank line was cut off with the header's end, so it is put back before any body bytes in
    // rest.
    forwarded += "\r\n";
    m_kind = Kind::httpForward;
    m_firstBytes = forwarded + rest;
    dial(target.host(), quint16(target.port(80)));
}

bool ProxySession::allowed(const QString &host) const
{
    if (m_anyDestination)
        return true;
    const QHostAddress address(host);
    return host == QLatin1String("localhost") || (!address.isNull() && address.isLoopback());
}

void ProxySession::dial(const QString &host, quint16 port)
{
    // m_kind must be set before this call, because it selects the form of the answer when the dial
    // is refused or fails.
    m_host = host;
    m_port = port;
    if (!allowed(host)) {
        engine_log::warn(
            logged(QStringLiteral("outbound/direct[direct]: refused to dial %1:%2").arg(host).arg(port)));
        refuse(m_kind == Kind::socks ? socksReply('\x02')
                                     : QByteArray("HTTP/1.1 403 Forbidden\r\nConnection: close\r\n\r\n"));
        return;
    }
    m_stage = Stage::dialing;
    m_upstream = new QTcpSocket(this);
    // Overrides any application-wide proxy, so the dial goes straight to the destination.
    m_upstream->setProxy(QNetworkProxy::NoProxy);
    connect(m_upstream, &QTcpSocket::connected, this, &ProxySession::onUpstreamConnected);
    connect(m_upstream, &QTcpSocket::errorOccurred, this, [this]() {
        // Once relaying, an error must not reach refuse(), which would write a proxy answer into
        // the middle of the stream; the disconnected signal ends the session instead.
        if (m_stage == Stage::dialing)
            onUpstreamFailed();
    });
    connect(m_upstream, &QTcpSocket::readyRead, this, &ProxySession::onUpstreamData);
    connect(m_upstream, &QTcpSocket::disconnected, this, [this]() {
        if (m_stage == Stage::relaying)
            finish();
    });
    m_upstream->connectToHost(host, port);
}

void ProxySession::onUpstreamConnected()
{
    if (!m_client) {
        finish();
        return;
    }
    ConnectionRegistry::Entry entry;
    const QHostAddress literal(m_host);
    entry.host = literal.isNull() ? m_host : QString();
    // A name the client asked for is not resolved by the inbound: the engine lists no address.
    entry.destinationIp = literal.isNull() ? QString() : m_upstream->peerAddress().toString();
    entry.destinationPort = m_port;
    entry.sourceIp = m_client->peerAddress().toString();
    entry.sourcePort = m_client->peerPort();
    entry.inboundTag = m_inboundTag;
    // Has to come before the relaying stage, since the byte counts are booked under this id.
    m_id = m_registry->add(entry);
    engine_log::info(logged(QStringLiteral("inbound/mixed[%1]: inbound connection to %2:%3")
                                .arg(m_inboundTag, m_host)
                                .arg(m_port)));

    m_stage = Stage::relaying;
    // A forwarded HTTP request gets no answer from the proxy itself; the destination's response
    // serves as one.
    if (m_kind == Kind::socks)
        m_client->write(socksReply('\x00'));
    else if (m_kind == Kind::httpConnect)
        m_client->write("HTTP/1.1 200 Connection established\r\n\r\n");
    // Order matters: m_firstBytes was split off with the header, and m_buffer holds what arrived
    // later, during the dial.
    const QByteArray first = m_firstBytes + m_buffer;
    m_firstBytes.clear();
    m_buffer.clear();
    if (!first.isEmpty()) {
        m_registry->countUpload(m_id, first.size());
        m_upstream->write(first);
    }
    if (m_client->bytesAvailable() > 0)
        onClientData();
}

void ProxySession::onUpstreamFailed()
{
    engine_log::error(logged(QStringLiteral("outbound/direct[direct]: dial %1:%2: %3")
                                 .arg(m_host)
                                 .arg(m_port)
                                 .arg(m_upstream ? m_upstream->errorString() : QString())));
    refuse(m_kind == Kind::socks ? socksReply('\x05')
                                 : QByteArray("HTTP/1.1 502 Bad Gateway\r\nConnection: close\r\n\r\n"));
}

void ProxySession::onUpstreamData()
{
    if (!m_upstream || !m_client)
        return;
    const QByteArray bytes = m_upstream->readAll();
    m_registry->countDownload(m_id, bytes.size());
    m_client->write(bytes);
}

void ProxySession::refuse(const QByteArray &answer)
{
    if (m_client)
        m_client->write(answer);
    // Set before closing, so that the client's disconnected signal finds finish() with nothing to
    // do.
    m_stage = Stage::closed;
    closeThenDelete();
}

void ProxySession::finish()
{
    if (m_stage == Stage::closed)
        return;
    // Marked closed before the sockets are touched, because abort() can emit disconnected at once
    // and lead back here; a second call then returns early.
    m_stage = Stage::closed;
    if (!m_id.isEmpty())
        m_registry->remove(m_id);
    // Whatever the destination sent before it closed still reaches the client.
    if (m_upstream && m_client && m_upstream->bytesAvailable() > 0) {
        const QByteArray bytes = m_upstream->readAll();
        m_registry->countDownload(m_id, bytes.size());
        m_client->write(bytes);
    }
    if (m_upstream)
        m_upstream->abort();
    closeThenDelete();
}

void ProxySession::closeThenDelete()
{
    // Deleting a socket drops what it has not sent yet, so the session waits for the close.
    if (m_client && m_client->state() != QAbstractSocket::UnconnectedState) {
        // Connected before the close is requested, as disconnectFromHost() may emit disconnected
        // before it returns when nothing is left to send.
        connect(m_client, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        m_client->disconnectFromHost();
        return;
    }
    deleteLater();
}

QString ProxySession::logged(const QString &text) const
{
    // The log id is drawn once per session, so its lines can be matched; the time runs from when
    // the session was created.
    return engine_log::connectionPrefix(m_logId, m_open.elapsed()) + text;
}
