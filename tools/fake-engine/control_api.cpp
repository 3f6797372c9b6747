/*
 * Serves the engine's HTTP control interface: version, live traffic, the connection list and its
 * closing, and the description of one outbound. The constructor registers the routes, but requests
 * are answered only once listen has bound an address. Each route checks the bearer secret before
 * it reads or changes state, then works on the registry and outbounds, which are held as plain
 * pointers and must stay alive while requests can arrive. listenSilently uses a separate TCP
 * server to imitate an engine that accepts connections without replying, and listen shuts that
 * server before it takes over.
 */
#include "control_api.h"

#include "connection_registry.h"
#include "outbounds.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QUuid>

namespace {

using Method = QHttpServerRequest::Method;
using Status = QHttpServerResponder::StatusCode;

// render.JSON (go-chi): Go's JSON encoder ends the body with a newline, and the type names its charset.
QByteArray jsonBody(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// For handlers that return their response. The traffic route writes through a responder instead
// and calls jsonBody directly.
QHttpServerResponse json(const QJsonObject &object, Status status = Status::Ok)
{
    return QHttpServerResponse(QByteArrayLiteral("application/json; charset=utf-8"), jsonBody(object),
                               status);
}

// Shared by both styles of reply, so a refusal has the same body on every route that checks the
// secret.
const QJsonObject &unauthorizedMessage()
{
    static const QJsonObject message{{QStringLiteral("message"), QStringLiteral("Unauthorized")}};
    return message;
}

QHttpServerResponse unauthorized()
{
    return json(unauthorizedMessage(), Status::Unauthorized);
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
                       // The version gets a prefix: 1.13.2 is reported as "sing-box 1.13.2".
                       return json(
                           QJsonObject{{QStringLiteral("version"), QStringLiteral("sing-box ") + m_version},
                                       {QStringLiteral("premium"), true},
                                       {QStringLiteral("meta"), true}});
                   });

    // Takes the responder rather than returning a response, because the stream goes on writing
    // after this handler has ended.
    m_server.route(QStringLiteral("/traffic"), Method::Get,
                   [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
                       if (!authorized(request)) {
                           responder.write(jsonBody(unauthorizedMessage()),
                                           QByteArrayLiteral("application/json; charset=utf-8"),
                                           Status::Unauthorized);
                           return;
                       }
                       // Ownership of the responder moves into the stream, which gets this object
                       // as its parent; no pointer to it is kept here.
                       new TrafficStream(std::move(responder), m_registry, m_traffic, this);
                       emit trafficStreamOpened();
                   });

    m_server.route(QStringLiteral("/connections"), Method::Get,
                   [this](const QHttpServerRequest &request) -> QHttpServerResponse {
                       if (!authorized(request))
                           return unauthorized();
                       // Not a pure read: each request also advances the byte counts of the
                       // synthetic connections.
                       return json(m_registry->toJson());
                   });

    // Same path as the listing above, told apart by the method. Calling close without an id means
    // all connections.
    m_server.route(QStringLiteral("/connections"), Method::Delete,
                   [this](const QHttpServerRequest &request) -> QHttpServerResponse {
                       if (!authorized(request))
                           return unauthorized();
                       // The engine also resets the network here (router.ResetNetwork): its own
                       // outbound connections and its DNS cache go too. The stand-in has neither
                       // beyond the sessions it closes.
                       m_registry->close();
                       return QHttpServerResponse(Status::NoContent);
                   });

    // The UUID test also keeps an empty id away from the registry, where it would mean closing
    // everything.
    m_server.route(QStringLiteral("/connections/<arg>"), Method::Delete,
                   [this](const QString &id, const QHttpServerRequest &request) -> QHttpServerResponse {
                       if (!authorized(request))
                           return unauthorized();
                       // An id that is not a UUID names no connection; the answer is the same.
                       if (!QUuid::fromString(id).isNull())
                           m_registry->close(id);
                       return QHttpServerResponse(Status::NoContent);
                   });

    // One outbound as experimental/clashapi/proxies.go describes it; a group adds what it has
    // chosen (`now`, empty until its first probe) and its members.
    m_server.route(QStringLiteral("/proxies/<arg>"), Method::Get,
                   [this](const QString &name, const QHttpServerRequest &request) -> QHttpServerResponse {
                       if (!authorized(request))
                           return unauthorized();
                       // The pointer is read on each request, so setOutbounds may be called after
                       // construction; until then every name is answered as not found.
                       if (!m_outbounds || !m_outbounds->contains(name))
                           return json(
                               QJsonObject{{QStringLiteral("message"), QStringLiteral("Resource not found")}},
                               Status::NotFound);
                       static const QHash<QString, QString> display{
                           {QStringLiteral("urltest"), QStringLiteral("URLTest")},
                           {QStringLiteral("vless"), QStringLiteral("VLESS")},
                           {QStringLiteral("hysteria2"), QStringLiteral("Hysteria2")},
                           {QStringLiteral("direct"), QStringLiteral("Direct")}};
                       const QString type = m_outbounds->type(name);
                       // A type missing from the table is shown under its own name: "vless"
                       // becomes "VLESS", while an unlisted type passes through unchanged.
                       QJsonObject info{{QStringLiteral("type"), display.value(type, type)},
                                        {QStringLiteral("name"), name},
                                        {QStringLiteral("udp"), true},
                                        {QStringLiteral("history"), QJsonArray()}};
                       // Only a group yields members, so a plain outbound's answer has neither
                       // "now" nor "all".
                       if (const auto members = m_outbounds->members(name)) {
                           info.insert(QStringLiteral("now"), m_outbounds->now(name));
                           info.insert(QStringLiteral("all"), QJsonArray::fromStringList(*members));
                       }
                       return json(info);
                   });

    // go-chi's answer for a path no route takes, before any authentication.
    m_server.setMissingHandler([](const QHttpServerRequest &, QHttpServerResponder &&responder) {
        responder.write(QByteArrayLiteral("404 page not found\n"),
                        QByteArrayLiteral("text/plain; charset=utf-8"), Status::NotFound);
    });
}

bool ControlApi::authorized(const QHttpServerRequest &request) const
{
    // experimental/clashapi/server.go, authentication: no secret, no check.
    if (m_secret.isEmpty())
        return true;
    const QByteArray expected = "Bearer " + m_secret.toUtf8();
    for (const auto &[name, value] : request.headers()) {
        // Header names match in any case, but the value must be identical, including the capital
        // in "Bearer". The first Authorization header decides; later ones are not looked at.
        if (name.compare("authorization", Qt::CaseInsensitive) == 0)
            return value == expected;
    }
    // With a secret set, a request without the header is refused.
    return false;
}

bool ControlApi::listen(const QString &host, quint16 port)
{
    // The silent server may hold the same address and port, so it has to let go before the bind
    // below.
    m_silent.close();
    // The server returns the port it bound, or 0 on failure, so the comparison needs a fixed,
    // nonzero port. The host must be a literal IP address, since QHostAddress does not resolve
    // names.
    return m_server.listen(QHostAddress(host), port) == port;
}

bool ControlApi::listenSilently(const QString &host, quint16 port)
{
    // Nothing reads from or writes to the accepted sockets, so a client connects successfully and
    // then waits until it gives up.
    connect(&m_silent, &QTcpServer::newConnection, this, [this]() {
        // One signal can cover several waiting connections, hence the loop. The sockets belong to
        // the server and would pile up until it is destroyed, so each deletes itself when its
        // client disconnects.
        while (QTcpSocket *socket = m_silent.nextPendingConnection())
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    });
    // A later call to listen stops new connections here, but sockets already accepted stay open
    // and unanswered.
    return m_silent.listen(QHostAddress(host), port);
}
