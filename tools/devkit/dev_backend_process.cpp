/*
 * Runs the development backend as a child process and drives it over HTTP. The constructor blocks
 * until the child prints the port it listens on and builds the base URL from that line; the
 * requests then go through call, which boils each answer down to a JSON object or nothing. The
 * helpers on top only choose path and body and judge the answer. Tasks use the object's network
 * manager, so the object must outlive them.
 */
#include "dev_backend_process.h"

#include <QCoro/QCoroNetworkReply>

#include <QJsonDocument>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrlQuery>

#include <memory>

// Every task here is made before it is awaited: GCC 12 may destroy the temporaries of an awaited
// expression twice.

namespace {
// Limits each single wait, not the whole start: every batch of output that arrives begins a new
// one.
constexpr int kStartWaitMs = 15000;
}

DevBackendProcess::DevBackendProcess(const QString &binDir, const QStringList &extra)
{
    // Keeps an application-wide proxy from taking the requests meant for the loopback address.
    m_http.setProxy(QNetworkProxy::NoProxy);
    m_process.setProgram(binDir + QStringLiteral("/tarn-dev-backend"));
    // Port 0 lets the system pick a free port, so several backends can run side by side; the real
    // number comes from the output.
    m_process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + extra);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(kStartWaitMs))
        return;
    static const QRegularExpression ready(QStringLiteral(R"(^listening on 127\.0\.0\.1:(\d+)$)"));
    // Ends once the port is known, or when a wait times out or the child exits. In the latter
    // cases, as after a failed start, m_base stays empty. The inner loop goes on after the match,
    // so further complete lines of the batch reach m_output too.
    while (m_base.isEmpty() && m_process.waitForReadyRead(kStartWaitMs)) {
        while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            m_output += line + u'\n';
            if (const auto match = ready.match(line); match.hasMatch())
                m_base = QStringLiteral("http://127.0.0.1:") + match.captured(1);
        }
    }
}

DevBackendProcess::~DevBackendProcess()
{
    m_process.kill();
    // Without this wait QProcess would be destroyed while its child may still be running.
    m_process.waitForFinished(5000);
}

QString DevBackendProcess::output()
{
    m_output += QString::fromUtf8(m_process.readAllStandardOutput());
    return m_output;
}

// The parameters are taken by value because a coroutine can outlive the caller's arguments.
// Network errors, HTTP error statuses and answers that are not a JSON object all give nullopt, so
// callers cannot tell them apart.
QCoro::Task<std::optional<QJsonObject>> DevBackendProcess::call(QByteArray method, QString path,
                                                                QJsonObject body)
{
    QNetworkRequest request(QUrl(m_base + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(10000);
    // A GET carries no body; other methods send at least {}.
    const QByteArray payload =
        method == "GET" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    std::unique_ptr<QNetworkReply> reply(m_http.sendCustomRequest(request, method, payload));
    co_await qCoro(reply.get()).waitForFinished();
    if (reply->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    const QJsonDocument answer = QJsonDocument::fromJson(reply->readAll());
    if (!answer.isObject())
        co_return std::nullopt;
    co_return answer.object();
}

QCoro::Task<std::optional<QString>> DevBackendProcess::codeFor(QString email)
{
    QUrlQuery query;
    // Encoding first turns a plus sign into %2B; QUrlQuery would leave a bare plus alone, and
    // servers often read that as a space.
    query.addQueryItem(QStringLiteral("email"), QString::fromLatin1(QUrl::toPercentEncoding(email)));
    auto asking =
        call(QByteArrayLiteral("GET"), QStringLiteral("/_dev/code?") + query.toString(QUrl::FullyEncoded));
    const auto answer = co_await std::move(asking);
    if (!answer || !answer->value(QStringLiteral("code")).isString())
        co_return std::nullopt;
    co_return answer->value(QStringLiteral("code")).toString();
}

QCoro::Task<bool> DevBackendProcess::payOrder(qint64 orderId)
{
    auto asking = call(QByteArrayLiteral("POST"), QStringLiteral("/_dev/orders/%1/pay").arg(orderId));
    // Any JSON object in a successful answer counts as done; its content is not looked at.
    co_return (co_await std::move(asking)).has_value();
}

QCoro::Task<bool> DevBackendProcess::rejectOrder(qint64 orderId)
{
    auto asking = call(QByteArrayLiteral("POST"), QStringLiteral("/_dev/orders/%1/reject").arg(orderId));
    co_return (co_await std::move(asking)).has_value();
}

QCoro::Task<bool> DevBackendProcess::signInElsewhere(QString email, QString password, QString deviceName)
{
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("password"), password},
                           {QStringLiteral("device"), deviceName}};
    auto asking = call(QByteArrayLiteral("POST"), QStringLiteral("/auth/login"), body);
    const std::optional<QJsonObject> answer = co_await std::move(asking);
    // Asks for more than an answer: the login counts only if a token came back.
    co_return answer && answer->contains(QStringLiteral("token"));
}

QCoro::Task<bool> DevBackendProcess::createRedeemCode(QString code, QString plan, int days)
{
    const QJsonObject body{
        {QStringLiteral("code"), code}, {QStringLiteral("plan"), plan}, {QStringLiteral("days"), days}};
    auto asking = call(QByteArrayLiteral("POST"), QStringLiteral("/_dev/redeem-codes"), body);
    co_return (co_await std::move(asking)).has_value();
}

QCoro::Task<bool> DevBackendProcess::expireAccount(QString email)
{
    QJsonObject body;
    body.insert(QStringLiteral("email"), email);
    auto asking = call(QByteArrayLiteral("POST"), QStringLiteral("/_dev/users/expire"), body);
    co_return (co_await std::move(asking)).has_value();
}
