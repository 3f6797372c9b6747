#include "api/tarn_api.h"

#include "models/record_fields.h"

#include <QCoroNetworkReply>

#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

namespace {

QString g_deviceName = QStringLiteral("Windows");

QStringList cleanBases(const QStringList &bases)
{
    static const QRegularExpression trailingSlashes(QStringLiteral("/+$"));
    QStringList cleaned;
    for (const QString &entry : bases) {
        QString base = entry.trimmed();
        base.remove(trailingSlashes);
        if (!base.isEmpty())
            cleaned.append(base);
    }
    return cleaned;
}

// The reply carries a complete HTTP answer, error statuses included (Qt reports those as
// errors too); transport failures, time-outs and broken exchanges do not.
bool isHttpAnswer(const QNetworkReply &reply)
{
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const int error = reply.error();
    const bool transport = (error >= 1 && error <= 199) || error == QNetworkReply::ProtocolUnknownError ||
                           error == QNetworkReply::ProtocolFailure;
    return !transport;
}

// The body as text by the charset of its content type: a JSON type without a charset is UTF-8,
// no usable charset is Latin-1. None when the bytes do not decode.
std::optional<QString> decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray mime = parts.value(0).trimmed().toLower();
    std::optional<QByteArray> charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq > 0 && param.left(eq).trimmed().toLower() == "charset") {
            QByteArray value = param.mid(eq + 1).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            charset = value.toLower();
        }
    }

    std::optional<QStringConverter::Encoding> encoding;
    if (charset) {
        if (*charset == "us-ascii" || *charset == "ascii") {
            for (const char c : body) {
                if (static_cast<unsigned char>(c) > 0x7f)
                    return std::nullopt;
            }
            return QString::fromLatin1(body);
        }
        encoding = QStringConverter::encodingForName(charset->constData());
        if (encoding == QStringConverter::System)
            encoding.reset();
    } else if (mime == "application/json" || mime.endsWith("+json")) {
        encoding = QStringConverter::Utf8;
    }
    if (!encoding || *encoding == QStringConverter::Latin1)
        return QString::fromLatin1(body);

    QStringDecoder decoder(*encoding);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Far deeper than any answer of the backend; small enough for any thread's stack.
constexpr int kMaxAnswerDepth = 100;

bool isUsableAddress(const QUrl &url)
{
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

} // namespace

std::optional<nlohmann::ordered_json> decodeAnswer(const QByteArray &body, const QByteArray &contentType)
{
    using Json = nlohmann::ordered_json;
    const auto text = decodeBody(body, contentType);
    if (!text)
        return std::nullopt;
    // Copying or printing a JSON value recurses once per level; an absurdly nested answer
    // would overflow the stack later on, so it counts as a broken answer here.
    int deepest = 0;
    Json answer = Json::parse(
        text->toStdString(),
        [&deepest](int depth, Json::parse_event_t, Json &) {
            deepest = std::max(deepest, depth);
            return true;
        },
        false);
    if (answer.is_discarded() || !answer.is_object() || deepest > kMaxAnswerDepth)
        return std::nullopt;
    return answer;
}

TarnApi::TarnApi(const QStringList &bases, QNetworkAccessManager *client, std::optional<QString> token,
                 Timing timing)
    : m_state(std::make_shared<State>(State{cleanBases(bases), 0, std::move(token), client, timing}))
{}

const QStringList &TarnApi::bases() const
{
    return m_state->bases;
}

int TarnApi::preferred() const
{
    return m_state->preferred;
}

std::optional<QString> TarnApi::base() const
{
    if (m_state->bases.isEmpty())
        return std::nullopt;
    return m_state->bases.at(m_state->preferred);
}

bool TarnApi::hasBackend() const
{
    return !m_state->bases.isEmpty();
}

std::optional<QString> TarnApi::token() const
{
    return m_state->token;
}

void TarnApi::setToken(std::optional<QString> token)
{
    m_state->token = std::move(token);
}

QString TarnApi::deviceName()
{
    return g_deviceName;
}

QCoro::Task<> TarnApi::detectDeviceName(std::function<QString()> hostName)
{
    QString host;
    try {
        host = hostName ? hostName() : QHostInfo::localHostName();
    } catch (...) {
        host.clear();
    }
    host = host.trimmed();
    g_deviceName = host.isEmpty() ? QStringLiteral("Windows") : QStringLiteral("Windows · ") + host;
    co_return;
}

QCoro::Task<TarnApi::Json> TarnApi::_send(QString method, QString path, std::optional<Json> body)
{
    const std::shared_ptr<State> state = m_state;
    if (state->bases.isEmpty())
        throw ApiException(QStringLiteral("no_backend"));

    QList<std::pair<QByteArray, QByteArray>> headers;
    headers.append({QByteArray("content-type"),
                    QByteArray(body ? "application/json; charset=utf-8" : "application/json")});
    if (state->token)
        headers.append({QByteArray("authorization"), "Bearer " + state->token->toUtf8()});
    QByteArray payload;
    if (body)
        payload = QByteArray::fromStdString(body->dump(-1, ' ', false, Json::error_handler_t::replace));
    const QByteArray verb = method.toLatin1();

    const int count = state->bases.size();
    const int start = state->preferred;
    for (int i = 0; i < count; ++i) {
        const int index = (start + i) % count;
        const QUrl url(state->bases.at(index) + path, QUrl::TolerantMode);
        // An entry that is not an http(s) address cannot answer; the next one may.
        if (!isUsableAddress(url))
            continue;

        QNetworkRequest request(url);
        // Qt would repeat the headers and body, token and password included, wherever a redirect
        // points; only the mirror's own origin may receive them.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::SameOriginRedirectPolicy);
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        QNetworkReply *reply = body ? state->client->sendCustomRequest(request, verb, payload)
                                    : state->client->sendCustomRequest(request, verb);
        const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(
            reply, [](QNetworkReply *r) { r->deleteLater(); });

        // A server that drips its answer slowly must not hold the request past the limit.
        const bool finished = co_await qCoro(reply).waitForFinished(state->timing.attempt);
        if (!finished) {
            reply->abort();
            continue;
        }
        if (!isHttpAnswer(*reply))
            continue;

        std::optional<Json> decoded = decodeAnswer(reply->readAll(), reply->rawHeader("content-type"));
        if (!decoded)
            continue;
        Json answer = std::move(*decoded);

        state->preferred = index;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 400)
            co_return answer;
        const auto error = answer.find("error");
        // An error field that is not text still ends the request as an error answer.
        if (error != answer.end() && error->is_string())
            throw ApiException(QString::fromStdString(error->get<std::string>()), status);
        throw ApiException(QStringLiteral("error"), status);
    }
    throw ApiException(QStringLiteral("network"));
}

QCoro::Task<std::pair<QString, UserInfo>> TarnApi::_auth(QString path, QString email, QString password)
{
    const std::shared_ptr<State> state = m_state;
    Json body;
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    body["device"] = deviceName().toStdString();
    const Json answer = co_await _send(QStringLiteral("POST"), path, std::move(body));
    const auto pending = answer.find("pending");
    if (pending != answer.end() && pending->is_boolean() && pending->get<bool>())
        throw ApiException(QStringLiteral("email_not_verified"));
    QString token = record_fields::text(answer, "auth answer", "token");
    UserInfo user = UserInfo::fromJson(record_fields::object(answer, "auth answer", "user"));
    state->token = token;
    co_return std::pair{token, user};
}
