#pragma once

#include <QTcpServer>

class ConnectionRegistry;

// The `mixed` inbound: HTTP and SOCKS5 on one local port.
class MixedProxy : public QObject
{
    Q_OBJECT

public:
    MixedProxy(ConnectionRegistry *registry, QString tag, bool anyDestination, QObject *parent = nullptr);

    bool listen(const QString &address, quint16 port);
    QString errorString() const { return m_server.errorString(); }

private:
    QTcpServer m_server;
    ConnectionRegistry *m_registry;
    QString m_tag;
    bool m_anyDestination;
};
