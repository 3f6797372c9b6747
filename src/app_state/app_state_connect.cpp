// The connect flow: account check, target, profile, engine.
#include "app_state/app_state.h"

#include "api/api_exception.h"
#include "core/core_exception.h"

QCoro::Task<QString> AppState::toggleConnect()
{
    const CoreStatus status = m_core->status();
    // A tap while a reconnect waits or tries ends it, as a disconnect does.
    const bool reconnecting = m_reconnect->active();
    _stopReconnect();
    if (reconnecting || status == CoreStatus::connected || status == CoreStatus::connecting) {
        // Cancelling or ending a tunnel leaves `busy` and `error` as they are. A proxy that could
        // not be put back is the systemNotice (the controller keeps the record), and the next
        // disconnect, connect or start tries again.
        QPointer<AppState> self(this);
        bool restored = true;
        try {
            co_await m_core->disconnect();
        } catch (const std::exception &e) {
            qWarning("disconnect: %s", e.what());
            restored = false;
        }
        if (restored || !self)
            co_return QString();
        notify();
        co_return QStringLiteral("proxy_not_restored");
    }
    const Action action = [this]() { return _connect(); };
    co_return co_await _run(QStringLiteral("toggleConnect"), action);
}

QCoro::Task<void> AppState::_connect()
{
    QPointer<AppState> self(this);
    const quint64 generation = m_generation;
    // Nobody logged in: a log-in is asked for, not "again" (login_required is for a session the
    // backend ended).
    if (!loggedIn())
        throw ApiException(QStringLiteral("not_logged_in"));

    if (!m_user) {
        // Nothing known about the account yet (the backend was out of reach at start): ask now, and
        // let its failure say why instead of claiming nobody is logged in.
        UserInfo user = co_await m_api->me();
        if (!self || !_current(generation))
            co_return;
        m_user = std::move(user);
    } else {
        try {
            UserInfo user = co_await m_api->me();
            if (!self || !_current(generation))
                co_return;
            m_user = std::move(user);
        } catch (const ApiException &e) {
            if (e.code() == u"login_required")
                throw;
            // Out of reach: go on with what is known.
        }
        if (!self || !_current(generation))
            co_return;
    }
    notify();
    if (needsPayment())
        throw ApiException(QStringLiteral("subscription_expired"));

    std::optional<ServerEntry> target;
    if (isAuto())
        target = co_await fastest();
    else
        target = selected();
    if (!self || !_current(generation) || !target)
        co_return;

    VpnProfile profile;
    if (target->profile) {
        profile = *target->profile;
    } else {
        std::optional<ApiException> failure;
        try {
            profile = co_await m_api->profile(target->id.value_or(0));
        } catch (const ApiException &e) {
            failure = e;
        }
        if (!self || !_current(generation))
            co_return;
        if (failure) {
            // Access ran out since the refresh: show the account as it is now, then say so.
            if (failure->code() == u"subscription_expired") {
                try {
                    UserInfo user = co_await m_api->me();
                    if (self && _current(generation))
                        m_user = std::move(user);
                } catch (const ApiException &) {
                }
            }
            throw *failure;
        }
    }

    m_lastServer = target;
    const bool useTun = tun();
    m_tunnelIsTun = useTun;
    try {
        co_await m_core->connect(profile, global(), useTun);
    } catch (const CoreException &e) {
        // The user's own proxy is what needs putting back, not a mode that needs rights.
        if (e.code() == u"needs_admin" && m_core->unrestoredProxyPort())
            throw CoreException(QStringLiteral("proxy_not_restored"), e.detail());
        // A restart as administrator is no way out for a user who is not one.
        if (e.code() == u"needs_admin" && useTun && !m_elevated && !m_administratorAccount)
            throw CoreException(QStringLiteral("admin_account_needed"), e.detail());
        throw;
    }
}

QCoro::Task<void> AppState::shutdown()
{
    m_orderTimer.stop();
    _stopReconnect();
    if (m_core->status() != CoreStatus::disconnected)
        co_await m_core->disconnect();
}

bool AppState::needsPayment() const
{
    return loggedIn() && m_user && !m_user->active;
}
