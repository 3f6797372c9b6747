/*
 * Listens on one TCP port and gives each accepted client its own ProxySession, a child of the
 * proxy.
 */
#include "mixed_proxy.h"

#include "proxy_session.h"

MixedProxy::MixedProxy(ConnectionRegistry *registry, QString tag, bool anyDestination, QObject *parent)
    : QObject(parent)
    , m_registry(registry)
    , m_tag(std::move(tag))
    , m_anyDestination(anyDestination)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this]() {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            new ProxySession(socket, m_registry, m_tag, m_anyDestination, this);
    });
}

bool MixedProxy::listen(const QString &address, quint16 port)
{
    // Needs a literal IP, since QHostAddress does not resolve names such as localhost.
    return m_server.listen(QHostAddress(address), port);
}
