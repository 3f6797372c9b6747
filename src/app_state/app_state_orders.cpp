// Plans, orders with their 5-second watch, and redeem codes.
#include "app_state/app_state.h"

#include "api/api_exception.h"

namespace {

// Sells access: loads plans, creates an order, follows it until it is settled, and redeems codes.
// startOrder and claimOrder put the order into m_order and start m_orderTimer; _orderTick then
// fetches it again until it is paid or rejected, the two states that count as final here. Payment
// leads to _afterPaid from all three, which stops the timer and reloads the account and servers.
// Answers are matched against the generation, and for an existing order also against its id, since
// the user can close or replace it while a request is out.
bool settled(const OrderInfo &order)
{
    return order.paid() || order.status == u"rejected";
}

} // namespace

QCoro::Task<QString> AppState::loadPlans()
{
    const Action action = [this]() -> QCoro::Task<void> {
        QPointer<AppState> self(this);
        auto [plans, methods] = co_await m_api->plans();
        if (!self)
            co_return;
        m_plans = std::move(plans);
        m_methods = std::move(methods);
    };
    co_return co_await _run(QStringLiteral("loadPlans"), action);
}

// Bypasses _run, so an ApiException is dropped without a word, the previous lists stay, and the
// notify on success has to be made here.
QCoro::Task<void> AppState::_loadPlansQuietly()
{
    QPointer<AppState> self(this);
    try {
        auto [plans, methods] = co_await m_api->plans();
        if (!self)
            co_return;
        m_plans = std::move(plans);
        m_methods = std::move(methods);
        notify();
    } catch (const ApiException &) {
    }
}

QCoro::Task<QString> AppState::startOrder(QString plan, QString method)
{
    const Action action = [this, plan, method]() -> QCoro::Task<void> {
        QPointer<AppState> self(this);
        const quint64 generation = m_generation;
        OrderInfo order = co_await m_api->createOrder(plan, method);
        if (!self || !_current(generation))
            co_return;
        m_order = order;
        // An order can come back already paid; it then needs no watch.
        if (order.paid())
            co_await _afterPaid(generation);
        else
            _watchOrder();
    };
    co_return co_await _run(QStringLiteral("startOrder"), action);
}

QCoro::Task<QString> AppState::claimOrder()
{
    const Action action = [this]() -> QCoro::Task<void> {
        QPointer<AppState> self(this);
        if (!m_order)
            co_return;
        const quint64 generation = m_generation;
        const qint64 id = m_order->id;
        OrderInfo claimed = co_await m_api->claimOrder(id);
        // A tick may have settled the order while the claim was out. If order 7 turned paid
        // meanwhile, a late claim answer still showing it open would undo that, so it is dropped.
        if (!self || !_current(generation) || !m_order || m_order->id != id || settled(*m_order))
            co_return;
        m_order = claimed;
        if (claimed.paid())
            co_await _afterPaid(generation);
        else
            _watchOrder();
    };
    co_return co_await _run(QStringLiteral("claimOrder"), action);
}

// Closes the view locally and tells the backend nothing. An answer still on its way finds m_order
// empty and is ignored.
void AppState::cancelOrderView()
{
    m_orderTimer.stop();
    m_order.reset();
    notify();
}

std::optional<QString> AppState::qrUrl(const QString &method) const
{
    return m_api->qrUrl(method);
}

void AppState::_watchOrder()
{
    // start() restarts a running timer, so the next tick is one full period away.
    m_orderTimer.start();
}

QCoro::Task<void> AppState::_orderTick()
{
    if (!m_order || settled(*m_order)) {
        m_orderTimer.stop();
        co_return;
    }
    // A slow answer does not pile further requests on top of it.
    if (m_orderRequestInFlight)
        co_return;
    QPointer<AppState> self(this);
    const quint64 generation = m_generation;
    const qint64 id = m_order->id;
    m_orderRequestInFlight = true;
    std::optional<std::pair<OrderInfo, UserInfo>> answer;
    std::optional<ApiException> failure;
    try {
        answer = co_await m_api->order(id);
    } catch (const ApiException &e) {
        // Stored because C++ allows no co_await inside a catch handler, and _onApiFailure has to
        // be awaited.
        failure = e;
    }
    if (!self)
        co_return;
    // Cleared before the failure and order checks below, so that an answer nobody wants any more
    // still lets the next tick ask.
    m_orderRequestInFlight = false;
    if (failure) {
        // Anything else is tried again at the next tick.
        if (failure->code() == u"login_required")
            co_await _onApiFailure(*failure, generation);
        co_return;
    }
    // Only the order on screen may change, and a settled order stays settled.
    if (!_current(generation) || !m_order || m_order->id != id || settled(*m_order))
        co_return;
    // Order and account come from the same answer, so a paid order appears together with the
    // access it brought.
    m_order = answer->first;
    m_user = answer->second;
    if (m_order->paid())
        co_await _afterPaid(generation);
    else
        notify();
}

// The generation comes from the caller, taken before its own request, so a change of account since
// then also stops the reload. A failed reload ends in a warning: the payment stands and must not
// look like an error.
QCoro::Task<void> AppState::_afterPaid(quint64 generation)
{
    QPointer<AppState> self(this);
    m_orderTimer.stop();
    notify();
    // The new access shows at once, whether or not the reload below gets through.
    try {
        UserInfo user = co_await m_api->me();
        if (self && _current(generation))
            m_user = std::move(user);
        if (self && _current(generation))
            co_await _loadServers();
    } catch (const std::exception &e) {
        qWarning("reload after payment: %s", e.what());
    }
    if (self)
        notify();
}

QCoro::Task<QString> AppState::redeem(QString code)
{
    const Action action = [this, code]() -> QCoro::Task<void> {
        QPointer<AppState> self(this);
        const quint64 generation = m_generation;
        // Cleared first, so a rejected code does not leave the previous success on show.
        m_lastRedeem.reset();
        auto [user, plan, days] = co_await m_api->redeem(code);
        if (!self || !_current(generation))
            co_return;
        m_user = std::move(user);
        // Set before the servers load, so the result stays even if that load throws.
        m_lastRedeem = std::make_pair(plan, days);
        co_await _loadServers();
    };
    co_return co_await _run(QStringLiteral("redeem"), action);
}
