#include "api/tarn_api.h"

#include "api/answer_limit.h"
#include "api/reply_wait.h"

#include "models/answer_text.h"
#include "models/record_fields.h"

#include <QDeadlineTimer>
#include <QHostInfo>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace {

QString g_deviceName = QStringLiteral("Windows");

QStringList cleanBases(const QStringList &bases)
{
    QStringList cleaned;
    for (const QString &entry : bases) {
        QString base = entry.trimmed();
        while (base.endsWith(u'/'))
            base.chop(1);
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
    // Qt files a 407 under proxy errors, but one from the backend is an answer like any other.
    const bool transport =
        (error >= 1 && error <= 199 && error != QNetworkReply::ProxyAuthenticationRequiredError) ||
        error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
    return !transport;
}

// A request body that can be read once only. Qt sends a request again by itself when the
// connection closes before the answer, even a POST that the server may already have carried out;
// with a body it cannot rewind it fails the attempt instead (ContentReSendError), and the request
// moves on to the next base as with any other broken exchange. Requests without a body carry an
// empty one of these, announced as Content-Length 0, for the same reason.
class OneShotBody : public QIODevice
{
public:
    explicit OneShotBody(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
        open(QIODevice::ReadOnly);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_read + QIODevice::bytesAvailable(); }
    bool reset() override { return false; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = qMin(maxSize, m_bytes.size() - m_read);
        std::memcpy(data, m_bytes.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_read = 0;
};

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};
using ReplyHolder = std::unique_ptr<QNetworkReply, ReplyDeleter>;
using Headers = QList<std::pair<QByteArray, QByteArray>>;

constexpr int kMaxRedirects = 20;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    const auto defaultPort = [](const QUrl &url) { return url.scheme() == u"https" ? 443 : 80; };
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}

// One attempt at one base: the request, and the redirects within the base's own origin that its
// answers ask for, each as a request of its own (Qt's own following would have to send the body a
// second time). A redirect elsewhere, or too many, gives none: the token and the log-in body go to
// the configured mirrors only. One limit covers the whole attempt; none when it passes.
QCoro::Task<ReplyHolder> exchange(QNetworkAccessManager &client, QByteArray verb, QUrl url, Headers headers,
                                  QByteArray payload, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);
        request.setHeader(QNetworkRequest::ContentLengthHeader, payload.size());
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto *upload = new OneShotBody(payload);
        ReplyHolder reply(client.sendCustomRequest(request, verb, upload));
        upload->setParent(reply.get());
        answer_limit::cap(reply.get(), answer_limit::kBackendJson);

        // A server that drips its answer slowly must not hold the request past the limit.
        const auto remaining = std::chrono::milliseconds(qMax<qint64>(1, deadline.remainingTime()));
        const ReplyEnd end = co_await ReplyWait(reply.get(), remaining);
        if (end == ReplyEnd::gone) {
            (void)reply.release(); // its network manager deleted it
            co_return ReplyHolder();
        }
        if (end == ReplyEnd::timedOut) {
            reply->abort();
            co_return ReplyHolder();
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (!isRedirect(status) || reply->rawHeader("location").isEmpty())
            co_return reply;
        const QUrl target = url.resolved(QUrl(QString::fromUtf8(reply->rawHeader("location"))));
        if (!target.isValid() || !sameOrigin(url, target))
            co_return ReplyHolder();
        // As browsers do: 303, and 301/302 after a POST, go on as a GET without the body.
        if (status == 303 || ((status == 301 || status == 302) && verb == "POST")) {
            verb = "GET";
            payload.clear();
        }
        url = target;
    }
    co_return ReplyHolder();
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
    const auto text = answerAsUtf8(body, contentType);
    if (!text)
        return std::nullopt;
    // Copying or printing a JSON value recurses once per level; an absurdly nested answer
    // would overflow the stack later on, so it counts as a broken answer here.
    int deepest = 0;
    Json answer = Json::parse(
        text->cbegin(), text->cend(),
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
    : m_state(std::make_shared<State>(State{cleanBases(bases), 0, std::move(token), client, timing, {}}))
{}

TarnApi::TarnApi(const QStringList &bases, ClientSource client, std::optional<QString> token, Timing timing)
    : m_state(std::make_shared<State>(
          State{cleanBases(bases), 0, std::move(token), nullptr, timing, std::move(client)}))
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

    Headers headers;
    headers.append({QByteArray("content-type"),
                    QByteArray(body ? "application/json; charset=utf-8" : "application/json")});
    if (state->token)
        headers.append({QByteArray("authorization"), "Bearer " + state->token->toUtf8()});
    QByteArray payload;
    if (body)
        payload = QByteArray::fromStdString(body->dump(-1, ' ', false, Json::error_handler_t::replace));
    const QByteArray verb = method.toLatin1();

    if (state->source)
        state->client = std::exchange(state->source, {})();
    const int count = state->bases.size();
    const int start = state->preferred;
    for (int i = 0; i < count; ++i) {
        // The network manager went away (its owner is gone): there is nothing left to ask with.
        if (!state->client)
            break;
        const int index = (start + i) % count;
        const QUrl url(state->bases.at(index) + path, QUrl::TolerantMode);
        // An entry that is not an http(s) address cannot answer; the next one may.
        if (!isUsableAddress(url))
            continue;

        const ReplyHolder reply =
            co_await exchange(*state->client, verb, url, headers, payload, state->timing.attempt);
        if (!reply || !isHttpAnswer(*reply) || answer_limit::exceeded(*reply, answer_limit::kBackendJson))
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
