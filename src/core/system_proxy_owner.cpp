#include "core/system_proxy_owner.h"

#include "core/core_exception.h"

#include <exception>

struct SystemProxyOwner::State
{
    RecordCallback record;
    SystemIntegration system;
    AsyncTurn turn;
    Phase phase = Phase::off;
    std::optional<int> port;
    quint64 writes = 0; // proxies of ours set so far

    QCoro::Task<void> write(std::optional<int> value) const
    {
        if (record)
            co_await record(value);
    }
};

namespace {

QString describe(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

QCoro::Task<SystemProxyOwner::SettingsRead> readCatching(std::function<QCoro::Task<ProxySettings>()> read)
{
    std::optional<QString> failure;
    try {
        co_return co_await read();
    } catch (...) {
        failure = describe(std::current_exception());
    }
    co_return *failure;
}

} // namespace

SystemProxyOwner::SystemProxyOwner(RecordCallback record, SystemIntegration system,
                                   std::optional<int> unrestored)
    : m_state(std::make_shared<State>())
{
    m_state->record = std::move(record);
    m_state->system = system.completed();
    if (unrestored) {
        m_state->phase = Phase::unrestored;
        m_state->port = unrestored;
    }
}

SystemProxyOwner::Phase SystemProxyOwner::phase() const
{
    return m_state->phase;
}

std::optional<int> SystemProxyOwner::activePort() const
{
    return m_state->phase == Phase::on ? m_state->port : std::nullopt;
}

std::optional<int> SystemProxyOwner::unrestoredPort() const
{
    return m_state->phase == Phase::unrestored ? m_state->port : std::nullopt;
}

QCoro::Task<SystemProxyOwner::Pointing> SystemProxyOwner::pointAt(int port, std::function<bool()> wanted,
                                                                  std::optional<EarlyRead> early)
{
    return pointAt(m_state, port, std::move(wanted), std::move(early));
}

SystemProxyOwner::EarlyRead SystemProxyOwner::readAhead() const
{
    return {readCatching(m_state->system.readSystemProxy), m_state->phase == Phase::off, m_state->writes};
}

QCoro::Task<void> SystemProxyOwner::release()
{
    return release(m_state);
}

// Called with the turn held and a port of ours in `port`.
QCoro::Task<void> SystemProxyOwner::restore(std::shared_ptr<State> state)
{
    const int port = *state->port;
    state->phase = Phase::restoring;
    try {
        co_await state->system.clearSystemProxy(port);
    } catch (...) {
        state->phase = Phase::unrestored;
        throw;
    }
    state->phase = Phase::off;
    state->port.reset();
    // The proxy is back. A record that cannot be dropped now only makes the next start find
    // the proxy no longer ours and leave everything as it is.
    try {
        co_await state->write(std::nullopt);
    } catch (...) {
    }
}

QCoro::Task<SystemProxyOwner::Pointing> SystemProxyOwner::pointAt(std::shared_ptr<State> state, int port,
                                                                  std::function<bool()> wanted,
                                                                  std::optional<EarlyRead> early)
{
    const AsyncTurn::Holder turn = co_await state->turn.take();
    // A read made while a proxy of ours was in place, or set since, may hold ours instead of the
    // user's settings: the settings are read afresh then.
    if (early && (!early->clean || early->writes != state->writes || state->phase != Phase::off))
        early.reset();
    if (state->phase != Phase::off) {
        // Left over from a change that ended after the connect had checked.
        const int leftover = *state->port;
        bool restored = true;
        try {
            co_await restore(state);
        } catch (...) {
            restored = false;
        }
        if (!restored)
            throw CoreException(QStringLiteral("needs_admin"), QStringLiteral("127.0.0.1:%1").arg(leftover));
    }
    if (!wanted())
        co_return Pointing{};

    // Recorded before the first registry write, so a run that dies half-way is repaired.
    state->phase = Phase::recording;
    state->port = port;
    try {
        co_await state->write(port);
    } catch (...) {
        state->phase = Phase::off;
        state->port.reset();
        throw;
    }

    if (!wanted()) {
        // Nothing was written for this port; only the record goes.
        state->phase = Phase::off;
        state->port.reset();
        try {
            co_await state->write(std::nullopt);
        } catch (...) {
        }
        co_return Pointing{};
    }

    state->phase = Phase::setting;
    ++state->writes;
    std::optional<QString> setFailure;
    std::optional<ProxySettings> before;
    if (early) {
        SettingsRead read = co_await early->settings;
        if (ProxySettings *settings = std::get_if<ProxySettings>(&read))
            before = std::move(*settings);
        else
            setFailure = std::get<QString>(std::move(read));
    }
    if (!setFailure) {
        try {
            co_await state->system.setSystemProxy(port, std::move(before));
        } catch (...) {
            setFailure = describe(std::current_exception());
        }
    }
    if (!setFailure && wanted()) {
        state->phase = Phase::on;
        co_return Pointing{true, std::nullopt};
    }

    // Stopped or failed on the way: whatever part was written goes back, so no proxy is left
    // pointing at a port that nobody serves.
    try {
        co_await restore(state);
    } catch (...) {
    }
    co_return Pointing{false, setFailure};
}

QCoro::Task<void> SystemProxyOwner::release(std::shared_ptr<State> state)
{
    const AsyncTurn::Holder turn = co_await state->turn.take();
    if (state->phase == Phase::on || state->phase == Phase::unrestored)
        co_await restore(state);
}

QCoro::Task<std::optional<int>> SystemProxyOwner::repair(std::optional<int> recorded, RecordCallback record,
                                                         SystemIntegration system)
{
    SystemProxyOwner owner(std::move(record), std::move(system), recorded);
    try {
        co_await owner.release();
    } catch (...) {
    }
    co_return owner.unrestoredPort();
}
