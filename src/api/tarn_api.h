#pragma once

#include "api/api_exception.h"
#include "models/device_info.h"
#include "models/order_info.h"
#include "models/plan_info.h"
#include "models/server_entry.h"
#include "models/share_info.h"
#include "models/user_info.h"
#include "models/vpn_profile.h"

#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

class QNetworkAccessManager;
// The JSON object in the body of a backend answer, read by the charset of its content type; none
// when the bytes do not decode, are not a JSON object, or nest deeper than any real answer.
std::optional<nlohmann::ordered_json> decodeAnswer(const QByteArray &body, const QByteArray &contentType);

struct TarnApiTiming
{
    // One limit over connecting and receiving the complete answer, per base.
    std::chrono::milliseconds attempt{12000};
};

// Client of the service backend. Every request goes to the mirrors in turn, starting with the one
// that answered last, until one returns a JSON object. Backend error answers raise ApiException;
// a success answer that does not have the expected shape raises FormatError (or TypeError for a
// profile), which is not an ApiException.
//
// The token lives in memory only and is never written anywhere by this class. Requests still in
// flight keep the state they need alive, so a client may be replaced while they run; one whose
// QNetworkAccessManager is destroyed ends with a "network" error. The manager may be given as a
// source asked once, at the first request: a start that asks the backend nothing makes none.
class TarnApi
{
public:
    using Json = nlohmann::ordered_json;

    using Timing = TarnApiTiming;

    using ClientSource = std::function<QNetworkAccessManager *()>;

    TarnApi(const QStringList &bases, QNetworkAccessManager *client,
            std::optional<QString> token = std::nullopt, Timing timing = {});
    TarnApi(const QStringList &bases, ClientSource client, std::optional<QString> token = std::nullopt,
            Timing timing = {});
    // Copies would share one token and preferred base; a client is replaced, not copied.
    TarnApi(const TarnApi &) = delete;
    TarnApi &operator=(const TarnApi &) = delete;
    TarnApi(TarnApi &&) = default;
    TarnApi &operator=(TarnApi &&) = default;

    const QStringList &bases() const;
    int preferred() const;
    std::optional<QString> base() const;
    bool hasBackend() const;
    std::optional<QString> token() const;
    void setToken(std::optional<QString> token);

    // The name under which this computer signs in; "Windows" until detected.
    static QString deviceName();
    // hostName stands in for the operating system's lookup; it may throw or return nothing.
    static QCoro::Task<> detectDeviceName(std::function<QString()> hostName = {});

    QCoro::Task<Json> _send(QString method, QString path, std::optional<Json> body = std::nullopt);
    QCoro::Task<std::pair<QString, UserInfo>> _auth(QString path, QString email, QString password);

    QCoro::Task<QList<ServerEntry>> servers();
    QCoro::Task<VpnProfile> profile(qint64 id);
    QCoro::Task<ShareInfo> share(qint64 id, bool global);
    QCoro::Task<std::pair<QString, UserInfo>> login(QString email, QString password);
    // "register" is a reserved word in C++.
    QCoro::Task<std::pair<QString, UserInfo>> registerAccount(QString email, QString password);
    QCoro::Task<std::pair<QString, UserInfo>> verify(QString email, QString code);
    QCoro::Task<> resendCode(QString email);
    QCoro::Task<> logout();
    QCoro::Task<UserInfo> me();
    QCoro::Task<std::pair<QList<DeviceInfo>, int>> devices();
    QCoro::Task<> removeDevice(QString id);
    QCoro::Task<> deleteAccount(QString password);
    QCoro::Task<QString> subscription();
    QCoro::Task<std::pair<QList<PlanInfo>, QStringList>> plans();
    QCoro::Task<OrderInfo> createOrder(QString plan, QString method);
    QCoro::Task<std::pair<OrderInfo, UserInfo>> order(qint64 id);
    QCoro::Task<OrderInfo> claimOrder(qint64 id);
    QCoro::Task<std::tuple<UserInfo, QString, int>> redeem(QString code);
    QCoro::Task<Json> appLatest();
    std::optional<QString> qrUrl(const QString &method) const;

private:
    struct State
    {
        QStringList bases;
        int preferred = 0;
        std::optional<QString> token;
        QPointer<QNetworkAccessManager> client;
        Timing timing;
        ClientSource source; // asked for the client at the first request, then dropped
    };

    std::shared_ptr<State> m_state;
};
