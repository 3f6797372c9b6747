#include "control_api.h"

#include "connection_registry.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUuid>

namespace {

using Method = QHttpServerRequest::Method;
using Status = QHttpServerResponder::StatusCode;

QHttpServerResponse unauthorized()
{
    return QHttpServerResponse(QJsonObject{{QStringLiteral("message"), QStringLiteral("Unauthorized")}},
                               Status::Unauthorized);
}

} // namespace

ControlApi::ControlApi(QString secret, QString version, ConnectionRegistry *registry,
                       TrafficStream::Script traffic, QObject *parent)
    : QObject(parent)
    , m_secret(std::move(secret))
    , m_version(std::move(version))
    , m_registry(registry)
    , m_traffic(std::move(traffic))
{
    m_server.route(QStringLiteral("/version"), Method::Get,
                   [this](const QHttpServerRequest &request) -> QHttpServerResponse {
                       if (!authorized(request))
                           return unauthorized();
                       return QHttpServerResponse(
                           QJsonObject{{QStringLiteral("version"), QStringLiteral("sing-box ") + m_version},
                                       {QStringLiteral("premium"), true},
                                       {QStringLiteral("meta"), true}});
                   });

    m_server.route(QStringLiteral("/traffic"), Method::Get,
                   [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                       if (!authorized(request)) {
                           responder.write(QJsonDocument(QJsonObject{
                                               {QStringLiteral("message"), QStringLiteral("Unauthorized")}}),
                                           Status::Unauthorized);
                           return;
                       }
                       new TrafficStream(std::move(responder), m_registry, m_traffic, this);
                       emit trafficStreamOpened();
                   });

    m_server.route(QStringLiteral("/connections"), Method::Get,
                   [this](const QHttpServerRequest &request) -> QHttpServerResponse {
                       if (!authorized(request))
                           return unauthorized();
                       return QHttpServerResponse(m_registry->toJson());
                   });

    m_server.route(QStringLiteral("/connections"), Method::Delete,
                   [this](const QHttpServerRequest &request) -> QHttpServerResponse {
                       if (!authorized(request))
                           return unauthorized();
                       m_registry->close();
                       return QHttpServerResponse(Status::NoContent);
                   });

    m_server.route(QStringLiteral("/connections/<arg>"), Method::Delete,
                   [this](const QString &id, const QHttpServerRequest &request) -> QHttpServerResponse {
                       if (!authorized(request))
                           return unauthorized();
                       // An id that is not a UUID names no connection; the answer is the same.
                       if (!QUuid::fromString(id).isNull())
                           m_registry->close(id);
                       return QHttpServerResponse(Status::NoContent);
                   });
}

bool ControlApi::authorized(const QHttpServerRequest &request) const
{
    const QByteArray expected = "Bearer " + m_secret.toUtf8();
    for (const auto &[name, value] : request.headers()) {
        if (name.compare("authorization", Qt::CaseInsensitive) == 0)
            return value == expected;
    }
    return false;
}

bool ControlApi::listen(const QString &host, quint16 port)
{
    m_silent.close();
    return m_server.listen(QHostAddress(host), port) == port;
}

bool ControlApi::listenSilently(const QString &host, quint16 port)
{
    connect(&m_silent, &QTcpServer::newConnection, this, [this]() {
        while (QTcpSocket *socket = m_silent.nextPendingConnection())
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    });
    return m_silent.listen(QHostAddress(host), port);
}
