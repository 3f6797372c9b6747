// Development-only controls for tests and demonstrations: read codes, settle orders, make
// redeem codes, end an account's access, and tell a caller the address it came from (a local
// stand-in for the public exit-address services).

#include "http_util.h"
#include "routes.h"

#include <QHostAddress>
#include <QHttpServer>

using namespace http_util;
using Method = QHttpServerRequest::Method;

// No route here asks for a session: accounts are named by address and orders by number, so a test
// can act on them without logging in as their owner.
void addDevRoutes(QHttpServer &server, Store &store)
{
    server.route("/_dev/ip", Method::Get, [](const QHttpServerRequest &request) -> QHttpServerResponse {
        QHostAddress address = request.remoteAddress();
        bool isV4 = false;
        const quint32 v4 = address.toIPv4Address(&isV4);
        if (isV4)
            address = QHostAddress(v4);
        return json(Json{{"ip", address.toString().toStdString()}});
    });

    server.route(
        "/_dev/code", Method::Get, [&store](const QHttpServerRequest &request) -> QHttpServerResponse {
            const Account *account =
                store.account(request.query().queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded));
            // Also not_found for a known account with no code outstanding, for example after
            // /auth/verify has cleared it.
            if (!account || !account->code)
                return error("not_found", Status::NotFound);
            return json(Json{{"code", account->code->code.toStdString()}});
        });

    server.route("/_dev/orders/<arg>/pay", Method::Post, [&store](int id) -> QHttpServerResponse {
        // Uses find, since operator[] would add an empty order for an unknown id.
        const auto it = store.orders.find(id);
        if (it == store.orders.end())
            return error("not_found", Status::NotFound);
        // Works whether or not the customer has claimed the order as paid.
        store.pay(it->second);
        return json(Json{{"order", store.orderJson(it->second)}});
    });

    server.route("/_dev/orders/<arg>/reject", Method::Post, [&store](int id) -> QHttpServerResponse {
        const auto it = store.orders.find(id);
        if (it == store.orders.end())
            return error("not_found", Status::NotFound);
        // Only a pending order can be rejected. Any other keeps its status and is returned
        // unchanged, without an error.
        if (it->second.status == u"pending") {
            it->second.status = QStringLiteral("rejected");
            Store::say(QStringLiteral("order %1 rejected").arg(id));
        }
        return json(Json{{"order", store.orderJson(it->second)}});
    });

    server.route("/_dev/redeem-codes", Method::Post,
                 [&store](const QHttpServerRequest &request) -> QHttpServerResponse {
                     const auto body = http_util::body(request);
                     if (!body)
                         return error("bad_request", Status::BadRequest);
                     const QString code = field(*body, "code").trimmed().toUpper();
                     const QString plan = field(*body, "plan").trimmed();
                     const auto days = body->find("days");
                     // The order of these tests matters: days must be known to exist before it is
                     // dereferenced, and to be an integer before it is read. The range is checked
                     // in 64 bits so that the later get<int>() cannot overflow: 1 and 3650 pass,
                     // 0, 3651 and 2.5 do not.
                     if (code.isEmpty() || plan.isEmpty() || days == body->end() ||
                         !days->is_number_integer() || days->get<qint64>() <= 0 || days->get<qint64>() > 3650)
                         return error("bad_request", Status::BadRequest);
                     // Replaces an existing code of the same name, which also clears its used flag
                     // and makes it redeemable again.
                     store.redeemCodes[code] = RedeemCode{plan, days->get<int>(), false};
                     return json(Json{{"code", code.toStdString()},
                                      {"plan", plan.toStdString()},
                                      {"days", days->get<int>()}});
                 });

    server.route("/_dev/users/expire", Method::Post,
                 [&store](const QHttpServerRequest &request) -> QHttpServerResponse {
                     const auto body = http_util::body(request);
                     if (!body)
                         return error("bad_request", Status::BadRequest);
                     Account *account = store.account(field(*body, "email"));
                     if (!account)
                         return error("not_found", Status::NotFound);
                     // One second in the past, so access counts as over at once. The account, its
                     // devices and its orders are left as they are.
                     account->expiresAt = QDateTime::currentDateTimeUtc().addSecs(-1);
                     Store::say(QStringLiteral("access of %1 ended").arg(account->email));
                     return json(Json{{"user", store.userJson(*account)}});
                 });
}
