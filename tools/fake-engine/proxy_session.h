#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

class ConnectionRegistry;

// One client of the mixed inbound: reads an HTTP CONNECT, a plain HTTP request with an absolute
// address, or a SOCKS5 greeting without authentication, dials the destination directly and then
// relays bytes both ways, counting them.
class ProxySession : public QObject
{
    Q_OBJECT

public:
    // `anyDestination` false keeps every dial on the loopback address.
    ProxySession(QTcpSocket *client, ConnectionRegistry *registry, QString inboundTag, bool anyDestination,
                 QObject *parent = nullptr);

private:
    enum class Stage { greeting, socksRequest, httpHeader, dialing, relaying, closed };
    enum class Kind { socks, httpConnect, httpForward };

    void onClientData();
    void onUpstreamConnected();
    void onUpstreamFailed();
    void onUpstreamData();
    void readSocksGreeting();
    void readSocksRequest();
    void readHttpHeader();
    void dial(const QString &host, quint16 port);
    bool allowed(const QString &host) const;
    void refuse(const QByteArray &answer);
    void finish();
    void closeThenDelete();
    // A log line about this connection, with the engine's "[id duration] " before it.
    QString logged(const QString &text) const;

    QPointer<QTcpSocket> m_client;
    QPointer<QTcpSocket> m_upstream;
    ConnectionRegistry *m_registry;
    QString m_inboundTag;
    bool m_anyDestination;
    Stage m_stage = Stage::greeting;
    Kind m_kind = Kind::socks;
    QByteArray m_buffer;
    // What goes to the destination first: the rewritten request of a forwarded HTTP call.
    QByteArray m_firstBytes;
    QString m_host;
    quint16 m_port = 0;
    QString m_id;
    quint32 m_logId;
    QElapsedTimer m_open;
};
