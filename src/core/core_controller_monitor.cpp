// The control-API side of CoreController: the traffic stream, the live connections and the exit
// address check.
#include "core/core_controller.h"

#include "api/answer_limit.h"
#include "core/connections_reader.h"
#include "core/exit_address.h"
#include "core/line_splitter.h"
#include "core/traffic_sample.h"
#include "models/answer_text.h"
#include "models/json_number.h"

#include <QCoro/QCoroNetworkReply>

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>

namespace {

constexpr qsizetype kHistoryLength = 40;

using Json = nlohmann::ordered_json;

QNetworkRequest apiRequest(int port, const QString &secret, const QString &path)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port) + path));
    request.setRawHeader("authorization", "Bearer " + secret.toUtf8());
    return request;
}

// Replies are deleted only once control is back in the event loop: the coroutine resumes from
// inside the reply's own signal.
struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};
using ReplyHolder = std::unique_ptr<QNetworkReply, ReplyDeleter>;

} // namespace

void CoreController::_watchTraffic(int apiPort, const QString &secret)
{
    m_apiPort = apiPort;
    m_secret = secret;
    m_upHistory.clear();
    m_downHistory.clear();

    m_trafficClient = new QNetworkAccessManager(this);
    m_trafficClient->setProxy(QNetworkProxy::NoProxy);
    QNetworkReply *reply = m_trafficClient->get(apiRequest(apiPort, secret, QStringLiteral("/traffic")));
    m_trafficReply = reply;

    // The stream ends by itself on any failure; there is no retry.
    auto splitter = std::make_shared<LineSplitter>();
    QObject::connect(reply, &QNetworkReply::readyRead, this, [this, reply, splitter]() {
        for (const QString &line : splitter->feed(reply->readAll())) {
            if (m_trafficReply != reply)
                return;
            _onTrafficLine(line);
        }
    });
}

void CoreController::_onTrafficLine(const QString &line)
{
    const std::optional<TrafficSample> sample = TrafficSample::parse(line);
    if (!sample)
        return;
    m_upTotal = json_number::saturatingAdd(m_upTotal, sample->up);
    m_downTotal = json_number::saturatingAdd(m_downTotal, sample->down);
    _addSample(sample->up, sample->down);
}

void CoreController::_addSample(qint64 up, qint64 down)
{
    m_up = up;
    m_down = down;
    m_upHistory.append(m_up);
    m_downHistory.append(m_down);
    if (m_upHistory.size() > kHistoryLength)
        m_upHistory.removeFirst();
    if (m_downHistory.size() > kHistoryLength)
        m_downHistory.removeFirst();
    emit trafficChanged();
}

void CoreController::_dropTraffic()
{
    // The speeds read zero and the chart ends with the drop; nothing follows until a new connect.
    _addSample(0, 0);
}

void CoreController::_stopTraffic()
{
    if (QNetworkReply *reply = m_trafficReply.data()) {
        QObject::disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    m_trafficReply.clear();
    if (m_trafficClient) {
        m_trafficClient->deleteLater();
        m_trafficClient = nullptr;
    }
    m_apiPort.reset();
    m_secret.reset();
}

std::optional<QList<LiveConnection>> CoreController::readConnections(const QByteArray &body,
                                                                     const QByteArray &contentType)
{
    try {
        const std::optional<QByteArray> text = answerAsUtf8(body, contentType);
        if (!text)
            return std::nullopt;
        return readConnectionList(*text);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<QByteArray>> CoreController::connectionsAnswer()
{
    if (!m_apiPort || !m_secret)
        co_return std::nullopt;
    ReplyHolder reply(_http().get(apiRequest(*m_apiPort, *m_secret, QStringLiteral("/connections"))));
    answer_limit::cap(reply.get(), answer_limit::kConnections);
    const bool finished = co_await qCoro(reply.get()).waitForFinished(m_timing.requestLimit);
    if (!finished) {
        reply->abort();
        co_return std::nullopt;
    }
    if (reply->error() != QNetworkReply::NoError ||
        answer_limit::exceeded(*reply, answer_limit::kConnections) ||
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        co_return std::nullopt;
    try {
        // With room after it, the reader parses the body where it lies.
        const qint64 available = reply->bytesAvailable();
        QByteArray body;
        body.reserve(available + kConnectionsPadding);
        body.resize(available);
        body.resize(std::max<qint64>(0, reply->read(body.data(), available)));
        co_return answerAsUtf8(body, reply->rawHeader("content-type"));
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QList<LiveConnection>>> CoreController::connections()
{
    QCoro::Task<std::optional<QByteArray>> asking = connectionsAnswer();
    const std::optional<QByteArray> body = co_await std::move(asking);
    if (!body)
        co_return std::nullopt;
    co_return readConnectionList(*body);
}

QCoro::Task<void> CoreController::closeConnections(std::optional<QString> id)
{
    if (!m_apiPort || !m_secret)
        co_return;
    try {
        QString path = QStringLiteral("/connections");
        // An id is one path segment whatever it contains.
        if (id)
            path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(*id));
        QNetworkRequest request = apiRequest(*m_apiPort, *m_secret, QString());
        QUrl url = request.url();
        url.setPath(path, QUrl::TolerantMode);
        request.setUrl(url);
        ReplyHolder reply(_http().deleteResource(request));
        const bool finished = co_await qCoro(reply.get()).waitForFinished(m_timing.requestLimit);
        if (!finished)
            reply->abort();
    } catch (...) {
    }
}

QCoro::Task<std::optional<QString>> CoreController::exitAddress()
{
    // Fixed now: a disconnect during the check must not change where the requests go.
    const std::optional<int> proxyPort = m_proxy.activePort();
    const QList<QUrl> services = m_exitAddressServices;
    const auto stepLimit = m_timing.exitAddressStepLimit;

    // The check's own client, dropped with its connections when the check ends.
    std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager *)> client(
        new QNetworkAccessManager, [](QNetworkAccessManager *c) { c->deleteLater(); });
    if (proxyPort)
        client->setProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(*proxyPort)));
    else
        client->setProxy(QNetworkProxy::NoProxy);

    for (const QUrl &service : services) {
        try {
            QNetworkRequest request(service);
            // No progress for one step's limit ends the attempt, whether it stalls while
            // connecting, waiting for the answer or reading it.
            request.setTransferTimeout(int(stepLimit.count()));
            ReplyHolder reply(client->get(request));
            answer_limit::cap(reply.get(), answer_limit::kExitAddress);
            const bool finished = co_await qCoro(reply.get()).waitForFinished(stepLimit * 3);
            if (!finished) {
                reply->abort();
                continue;
            }
            if (reply->error() != QNetworkReply::NoError ||
                answer_limit::exceeded(*reply, answer_limit::kExitAddress))
                continue;
            if (std::optional<QString> address = exitAddressFromAnswer(reply->readAll()))
                co_return address;
        } catch (...) {
        }
    }
    co_return std::nullopt;
}
