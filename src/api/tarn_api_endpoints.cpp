// The operations of the backend API, each one request through _send.

#include "api/tarn_api.h"

#include "models/json_errors.h"
#include "models/record_fields.h"

#include <QUrl>

namespace rf = record_fields;

namespace {

// Json holds its texts as std::string in UTF-8, and toStdString() converts to just that, so a
// password or code with non-ASCII letters enters the body intact.
std::string utf8(const QString &text)
{
    return text.toStdString();
}

const QString kGet = QStringLiteral("GET");
const QString kPost = QStringLiteral("POST");
const QString kDelete = QStringLiteral("DELETE");

} // namespace

// Entries keep the order of the answer's array. An exception from a single entry ends the whole
// call, so the caller gets the full list or none of it.
QCoro::Task<QList<ServerEntry>> TarnApi::servers()
{
    const Json answer = co_await _send(kGet, QStringLiteral("/servers"));
    QList<ServerEntry> entries;
    for (const Json &item : rf::array(answer, "servers answer", "servers"))
        entries.append(ServerEntry::fromJson(item));
    co_return entries;
}

QCoro::Task<VpnProfile> TarnApi::profile(qint64 id)
{
    const Json answer = co_await _send(kGet, QStringLiteral("/servers/%1/profile").arg(id));
    co_return VpnProfile::fromJson(rf::object(answer, "profile answer", "profile"));
}

// For id 7 the path is "/servers/7/share", and with global set "/servers/7/share?global=1".
// ShareInfo is read from the top level of the answer, where profile() first steps into a named
// object.
QCoro::Task<ShareInfo> TarnApi::share(qint64 id, bool global)
{
    QString path = QStringLiteral("/servers/%1/share").arg(id);
    if (global)
        path += QStringLiteral("?global=1");
    const Json answer = co_await _send(kGet, path);
    co_return ShareInfo::fromJson(answer);
}

// login() and registerAccount() differ in the path alone; _auth does the rest. The texts are taken
// by value so that they live in the coroutine frame: a reference could dangle once the call
// suspends and the caller's string is gone.
QCoro::Task<std::pair<QString, UserInfo>> TarnApi::login(QString email, QString password)
{
    co_return co_await _auth(QStringLiteral("/auth/login"), std::move(email), std::move(password));
}

QCoro::Task<std::pair<QString, UserInfo>> TarnApi::registerAccount(QString email, QString password)
{
    co_return co_await _auth(QStringLiteral("/auth/register"), std::move(email), std::move(password));
}

QCoro::Task<std::pair<QString, UserInfo>> TarnApi::verify(QString email, QString code)
{
    // A shared copy of the state, taken before the first suspension. After the await the token is
    // written through it and not through this, so the write stays valid even if the TarnApi object
    // was destroyed while the request ran.
    const std::shared_ptr<State> state = m_state;
    Json body;
    body["email"] = utf8(email);
    body["code"] = utf8(code);
    body["device"] = utf8(deviceName());
    const Json answer = co_await _send(kPost, QStringLiteral("/auth/verify"), std::move(body));
    QString token = rf::text(answer, "verify answer", "token");
    UserInfo user = UserInfo::fromJson(rf::object(answer, "verify answer", "user"));
    // Stored after both the token and the user have been read. If either read throws, the earlier
    // token stays as it was.
    state->token = token;
    co_return std::pair{token, user};
}

// The answer is dropped: returning without an exception is the whole result.
QCoro::Task<> TarnApi::resendCode(QString email)
{
    Json body;
    body["email"] = utf8(email);
    co_await _send(kPost, QStringLiteral("/auth/resend"), std::move(body));
}

QCoro::Task<> TarnApi::logout()
{
    // Held across the await for the same reason as in verify(): both resets below go through it.
    const std::shared_ptr<State> state = m_state;
    // The log-in ends on this side whatever the backend says.
    try {
        co_await _send(kPost, QStringLiteral("/auth/logout"));
    } catch (...) {
        // The exception goes on to the caller, who can still report it, but by then the token is
        // gone. Resetting before the request instead would take the token away while _send may
        // still need it.
        state->token.reset();
        throw;
    }
    state->token.reset();
}

QCoro::Task<UserInfo> TarnApi::me()
{
    const Json answer = co_await _send(kGet, QStringLiteral("/me"));
    co_return UserInfo::fromJson(rf::object(answer, "me answer", "user"));
}

// The list and the limit come from one answer, so they belong together; a failure in reading
// either one gives the caller neither.
QCoro::Task<std::pair<QList<DeviceInfo>, int>> TarnApi::devices()
{
    const Json answer = co_await _send(kGet, QStringLiteral("/me/devices"));
    QList<DeviceInfo> list;
    for (const Json &item : rf::array(answer, "devices answer", "devices"))
        list.append(DeviceInfo::fromJson(item));
    const int limit = rf::intNumber(answer, "devices answer", "limit");
    co_return std::pair{list, limit};
}

QCoro::Task<> TarnApi::removeDevice(QString id)
{
    // The id is one path segment whatever it holds: "x?admin=1#frag" must not become a query. A dot
    // segment is not one, even encoded (servers resolve %2E as "."): ".." would make it DELETE /me,
    // and "" would name the list itself. No device has such an id.
    if (id.isEmpty() || id == u"." || id == u"..")
        throw ApiException(QStringLiteral("not_found"));
    // "x?admin=1#frag" is sent as "x%3Fadmin%3D1%23frag", and a slash becomes "%2F", so the id
    // cannot add a segment. Percent encoding leaves dots as they are, which is why the dot
    // segments have to be refused beforehand. The encoded bytes are plain ASCII, so fromLatin1
    // loses nothing.
    co_await _send(kDelete,
                   QStringLiteral("/me/devices/") + QString::fromLatin1(QUrl::toPercentEncoding(id)));
}

QCoro::Task<> TarnApi::deleteAccount(QString password)
{
    const std::shared_ptr<State> state = m_state;
    Json body;
    body["password"] = utf8(password);
    co_await _send(kPost, QStringLiteral("/me/delete"), std::move(body));
    // Reached when the request did not throw. Unlike in logout(), a failed request leaves the
    // token in place, so the user stays logged in and can try again.
    state->token.reset();
}

QCoro::Task<QString> TarnApi::subscription()
{
    const Json answer = co_await _send(kGet, QStringLiteral("/me/subscription"));
    co_return rf::text(answer, "subscription answer", "url");
}

QCoro::Task<std::pair<QList<PlanInfo>, QStringList>> TarnApi::plans()
{
    const Json answer = co_await _send(kGet, QStringLiteral("/plans"));
    QList<PlanInfo> list;
    for (const Json &item : rf::array(answer, "plans answer", "plans"))
        list.append(PlanInfo::fromJson(item));
    QStringList methods;
    // Each item is checked before it is converted, so a number or a null among the methods ends in
    // a FormatError that names the field, and the plans already read are dropped with it.
    for (const Json &item : rf::array(answer, "plans answer", "methods")) {
        if (!item.is_string())
            throw FormatError("plans answer: \"methods\" must hold texts");
        methods.append(QString::fromStdString(item.get<std::string>()));
    }
    co_return std::pair{list, methods};
}

QCoro::Task<OrderInfo> TarnApi::createOrder(QString plan, QString method)
{
    Json body;
    body["plan"] = utf8(plan);
    body["method"] = utf8(method);
    const Json answer = co_await _send(kPost, QStringLiteral("/orders"), std::move(body));
    co_return OrderInfo::fromJson(rf::object(answer, "order answer", "order"));
}

// The order and the user come from the same answer, so a caller following a payment sees the
// account as well without a separate me() call.
QCoro::Task<std::pair<OrderInfo, UserInfo>> TarnApi::order(qint64 id)
{
    const Json answer = co_await _send(kGet, QStringLiteral("/orders/%1").arg(id));
    OrderInfo order = OrderInfo::fromJson(rf::object(answer, "order answer", "order"));
    UserInfo user = UserInfo::fromJson(rf::object(answer, "order answer", "user"));
    co_return std::pair{order, user};
}

// The id in the path says everything, so the POST is sent without a body argument. The answer is
// read for the order alone; order() is the call that also gives the user.
QCoro::Task<OrderInfo> TarnApi::claimOrder(qint64 id)
{
    const Json answer = co_await _send(kPost, QStringLiteral("/orders/%1/claim").arg(id));
    co_return OrderInfo::fromJson(rf::object(answer, "order answer", "order"));
}

// The answer nests its fields: from {"added": {"plan": "plus", "days": 30}, "user": {...}} the
// result is the user, "plus" and 30, in that order.
QCoro::Task<std::tuple<UserInfo, QString, int>> TarnApi::redeem(QString code)
{
    Json body;
    body["code"] = utf8(code);
    const Json answer = co_await _send(kPost, QStringLiteral("/redeem"), std::move(body));
    const Json &added = rf::object(answer, "redeem answer", "added");
    QString plan = rf::text(added, "redeem added", "plan");
    const int days = rf::intNumber(added, "redeem added", "days");
    UserInfo user = UserInfo::fromJson(rf::object(answer, "redeem answer", "user"));
    co_return std::tuple{user, plan, days};
}

// Hands the answer on as it came. Its fields are not looked at here, so the caller has to check
// them.
QCoro::Task<TarnApi::Json> TarnApi::appLatest()
{
    co_return co_await _send(kGet, QStringLiteral("/app/latest"));
}

// Builds an address without sending a request: for the method "card" it is the base followed by
// "/pay-qr/card". Without a base there is nothing to build on, and the result is empty.
std::optional<QString> TarnApi::qrUrl(const QString &method) const
{
    const auto current = base();
    if (!current)
        return std::nullopt;
    return *current + QStringLiteral("/pay-qr/") + method;
}
