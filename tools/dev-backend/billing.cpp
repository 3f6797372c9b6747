// Plans, payment orders and redeem codes.

#include "http_util.h"
#include "routes.h"

#include <QHttpServer>
#include <QTimer>

using namespace http_util;
using Method = QHttpServerRequest::Method;

namespace {

// Gives null for an unknown id. The pointer refers to an element of the list Store::plans() hands
// out, so that list must last as long as the caller uses the plan.
const Plan *planById(const QString &id)
{
    for (const Plan &plan : Store::plans()) {
        if (plan.id == id)
            return &plan;
    }
    return nullptr;
}

// The order when it exists and belongs to the signed-in account.
Order *ownOrder(Store &store, const Store::Session &session, int id)
{
    const auto it = store.orders.find(id);
    // A missing order and someone else's order both give null, so the routes answer not_found for
    // either. The session must already be checked, because its account is dereferenced here.
    if (it == store.orders.end() || it->second.email != session.account->email)
        return nullptr;
    return &it->second;
}

} // namespace

void addBillingRoutes(QHttpServer &server, Store &store)
{
    // Needs no session and captures no store: plans and payment methods are the same for every
    // caller.
    server.route("/plans", Method::Get, []() -> QHttpServerResponse {
        Json plans = Json::array();
        for (const Plan &plan : Store::plans()) {
            plans.push_back(Json{{"id", plan.id.toStdString()},
                                 {"days", plan.days},
                                 {"priceCents", plan.priceCents},
                                 {"popular", plan.popular}});
        }
        Json methods = Json::array();
        for (const QString &method : Store::methods())
            methods.push_back(method.toStdString());
        return json(Json{{"plans", plans}, {"methods", methods}});
    });

    server.route("/orders", Method::Post, [&store](const QHttpServerRequest &request) -> QHttpServerResponse {
        const auto session = store.sessionFor(bearer(request));
        if (!session.account)
            return error("login_required", Status::Unauthorized);
        const auto body = http_util::body(request);
        if (!body)
            return error("bad_request", Status::BadRequest);
        // A missing or non-text plan field reads as an empty string and is looked up like any
        // other id.
        const Plan *plan = planById(field(*body, "plan"));
        if (!plan)
            return error("invalid_plan", Status::BadRequest);
        const QString method = field(*body, "method");
        if (!Store::methods().contains(method))
            return error("invalid_method", Status::BadRequest);
        // Counted before the new order exists, so an account already holding kOpenOrderLimit open
        // orders is refused and the limit itself is the most it can reach here.
        if (store.openOrders(session.account->email) >= Store::kOpenOrderLimit)
            return error("too_many_open_orders", Status::TooManyRequests);
        Order order;
        order.id = store.nextOrderId++;
        order.email = session.account->email;
        order.plan = plan->id;
        // The price comes from the plan, not from the request, and is copied into the order, which
        // keeps its own amount from then on.
        order.amountCents = plan->priceCents;
        order.method = method;
        order.note = store.newOrderNote();
        order.createdAt = QDateTime::currentDateTimeUtc();
        // The store receives a copy. The local order still matches it for the log line and the
        // reply, but later changes must go to the stored one.
        store.orders[order.id] = order;
        Store::say(QStringLiteral("order %1 opened: %2 by %3, %4 fen, note %5")
                       .arg(order.id)
                       .arg(order.plan, order.method)
                       .arg(order.amountCents)
                       .arg(order.note));
        return json(Json{{"order", store.orderJson(order)}});
    });

    server.route(
        "/orders/<arg>", Method::Get,
        [&store](int id, const QHttpServerRequest &request) -> QHttpServerResponse {
            const auto session = store.sessionFor(bearer(request));
            if (!session.account)
                return error("login_required", Status::Unauthorized);
            const Order *order = ownOrder(store, session, id);
            if (!order)
                return error("not_found", Status::NotFound);
            // The user is sent along with the order, so a client that polls for payment learns the
            // order's status and the account's state from one reply.
            return json(Json{{"order", store.orderJson(*order)}, {"user", store.userJson(*session.account)}});
        });

    server.route("/orders/<arg>/claim", Method::Post,
                 [&store](int id, const QHttpServerRequest &request) -> QHttpServerResponse {
                     const auto session = store.sessionFor(bearer(request));
                     if (!session.account)
                         return error("login_required", Status::Unauthorized);
                     Order *order = ownOrder(store, session, id);
                     if (!order)
                         return error("not_found", Status::NotFound);
                     // Only the first claim of a pending order sets the time and starts a timer. A
                     // repeated claim, or one on a settled order, skips this block and just gets
                     // the order as it stands.
                     if (order->status == u"pending" && !order->claimedAt) {
                         order->claimedAt = QDateTime::currentDateTimeUtc();
                         Store::say(QStringLiteral("order %1 claimed as paid").arg(order->id));
                         // Tests whether a delay was given, not its value: --auto-pay 0 still
                         // schedules a payment, which runs from the event loop after this handler
                         // returns.
                         if (store.options.autoPaySeconds) {
                             const qint64 orderId = order->id;
                             // Seconds become milliseconds: 5 gives 5000, and the largest value
                             // main() accepts, 86400, gives 86,400,000, which fits an int. The id
                             // is captured instead of a pointer because the account, and its
                             // orders with it, may be deleted before the timer fires; hence the
                             // fresh lookup.
                             QTimer::singleShot(*store.options.autoPaySeconds * 1000, [&store, orderId] {
                                 const auto it = store.orders.find(orderId);
                                 if (it != store.orders.end())
                                     store.pay(it->second);
                             });
                         }
                     }
                     return json(Json{{"order", store.orderJson(*order)}});
                 });

    server.route("/redeem", Method::Post, [&store](const QHttpServerRequest &request) -> QHttpServerResponse {
        const auto session = store.sessionFor(bearer(request));
        if (!session.account)
            return error("login_required", Status::Unauthorized);
        const auto body = http_util::body(request);
        if (!body)
            return error("bad_request", Status::BadRequest);
        Account &account = *session.account;
        // Guessing codes is stopped after a run of failures; a success resets the count.
        if (account.redeemFailures >= Store::kRedeemFailureLimit)
            return error("too_many_attempts", Status::TooManyRequests);
        // Trimmed and upper-cased just as /_dev/redeem-codes does when storing, so " abc1 " finds
        // ABC1. Both places must change together.
        const auto it = store.redeemCodes.find(field(*body, "code").trimmed().toUpper());
        if (it == store.redeemCodes.end()) {
            ++account.redeemFailures;
            return error("invalid_code", Status::BadRequest);
        }
        // A used code counts as a failure too, but gets its own answer so the client can tell it
        // from a mistyped one.
        if (it->second.used) {
            ++account.redeemFailures;
            return error("code_already_used", Status::Conflict);
        }
        // Codes stay in the map once spent; this flag is what stops a second redemption.
        it->second.used = true;
        account.redeemFailures = 0;
        const RedeemCode &code = it->second;
        // Any plan name other than "free" grants vip access. The reply below still reports the
        // code's own plan name under "added".
        store.extend(account, code.days,
                     code.plan == u"free" ? QStringLiteral("free") : QStringLiteral("vip"));
        Store::say(QStringLiteral("code %1 redeemed by %2").arg(it->first, account.email));
        return json(Json{{"added", {{"plan", code.plan.toStdString()}, {"days", code.days}}},
                         {"user", store.userJson(account)}});
    });
}
