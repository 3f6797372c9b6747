#pragma once

#include "traffic_stream.h"

#include <QHttpServer>
#include <QObject>
#include <QTcpServer>

class ConnectionRegistry;
class Outbounds;

// The engine's control API on the `external_controller` address, behind the bearer secret.
class ControlApi : public QObject
{
    Q_OBJECT

public:
    // `version` is what `/version` reports, e.g. 1.13.2.
    ControlApi(QString secret, QString version, ConnectionRegistry *registry, TrafficStream::Script traffic,
               QObject *parent = nullptr);

    // `/proxies/<name>` describes these outbounds (none: every name is unknown).
    void setOutbounds(const Outbounds *outbounds) { m_outbounds = outbounds; }

    // Answers from now on; false when the address cannot be bound.
    bool listen(const QString &host, quint16 port);
    // Takes connections on the address but never answers them.
    bool listenSilently(const QString &host, quint16 port);

signals:
    void trafficStreamOpened();

private:
    bool authorized(const QHttpServerRequest &request) const;

    QString m_secret;
    QString m_version;
    ConnectionRegistry *m_registry;
    const Outbounds *m_outbounds = nullptr;
    TrafficStream::Script m_traffic;
    QHttpServer m_server;
    QTcpServer m_silent;
};
