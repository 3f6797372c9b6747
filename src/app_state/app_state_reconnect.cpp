// Set and forget: starting with Windows, connecting on start, and bringing a tunnel back by itself
// after the engine dropped it, the network changed or the computer woke up.
#include "app_state/app_state.h"

#include "api/api_exception.h"
#include "app_state/preferences.h"
#include "core/core_exception.h"
#include "windows/start_with_windows.h"
#include "windows/system_events.h"

#include <QCoreApplication>

void AppState::_setUpReconnect(const Environment &environment)
{
    m_programPath =
        environment.programPath.isEmpty() ? QCoreApplication::applicationFilePath() : environment.programPath;
    m_reconnect = new Reconnector([this]() { return _reconnectAttempt(); }, m_timing.reconnect, this);
    QObject::connect(m_reconnect, &Reconnector::changed, this, &AppState::notify);
    QObject::connect(m_reconnect, &Reconnector::gaveUp, this, [this]() {
        const QString code = QStringLiteral("reconnect_failed");
        _setError(code);
        notify();
        emit attention(code);
    });

    m_events =
        environment.events ? environment.events : std::shared_ptr<SystemEvents>(SystemEvents::platform());
    QObject::connect(m_events.get(), &SystemEvents::networkChanged, this, &AppState::_onSystemEvent);
    QObject::connect(m_events.get(), &SystemEvents::resumed, this, &AppState::_onSystemEvent);
}

bool AppState::connectOnStart() const
{
    return m_prefs->boolean(Preferences::kConnectOnStart).value_or(false);
}

bool AppState::autoReconnect() const
{
    return m_prefs->boolean(Preferences::kAutoReconnect).value_or(true);
}

void AppState::setConnectOnStart(bool on)
{
    m_prefs->setBoolean(Preferences::kConnectOnStart, on);
    notify();
}

void AppState::setAutoReconnect(bool on)
{
    m_prefs->setBoolean(Preferences::kAutoReconnect, on);
    if (!on)
        _stopReconnect();
    notify();
}

QCoro::Task<void> AppState::writeStartWithWindows(bool on)
{
    QPointer<AppState> self(this);
    bool written = true;
    try {
        co_await start_with_windows::write(on, m_programPath);
    } catch (const std::exception &e) {
        qWarning("start with Windows: %s", e.what());
        written = false;
    }
    if (!self)
        co_return;
    // What is there now, whatever the write did.
    co_await readStartWithWindows();
    if (!self || written)
        co_return;
    _setError(QStringLiteral("start_with_windows_failed"));
    notify();
}

void AppState::setStartWithWindows(bool on)
{
    detach(writeStartWithWindows(on), "start with Windows");
}

QCoro::Task<void> AppState::readStartWithWindows()
{
    QPointer<AppState> self(this);
    const std::optional<bool> present = co_await start_with_windows::read();
    if (!self || !present)
        co_return;
    if (*present != m_startWithWindows) {
        m_startWithWindows = *present;
        notify();
    }
}

void AppState::refreshStartWithWindows()
{
    detach(readStartWithWindows(), "reading the start with Windows entry");
}

QCoro::Task<void> AppState::_connectOnStart()
{
    // A known account that must pay first, or nothing to connect to: the screens say so already.
    if (!connectOnStart() || !loggedIn() || needsPayment() || !canConnect() ||
        m_core->status() != CoreStatus::disconnected || m_reconnect->active())
        co_return;
    QPointer<AppState> self(this);
    const QString code = co_await toggleConnect();
    if (self && !code.isEmpty())
        emit attention(code);
}

CoreStatus AppState::shownStatus() const
{
    // Also while a tunnel that is still up is being restarted.
    return m_reconnect->active() ? CoreStatus::connecting : m_core->status();
}

void AppState::_stopReconnect()
{
    m_reconnect->cancel();
}

void AppState::_onStatusForReconnect(CoreStatus before, CoreStatus now)
{
    // Only a tunnel that was up and ended by itself: a user's disconnect ends `disconnected`, and a
    // start that failed never was up.
    if (before == CoreStatus::connected && now == CoreStatus::error && m_core->stoppedUnexpectedly() &&
        autoReconnect() && loggedIn())
        m_reconnect->start();
}

void AppState::_onSystemEvent()
{
    if (!autoReconnect() || !loggedIn())
        return;
    if (m_reconnect->active()) {
        m_reconnect->hurry();
        return;
    }
    // An engine that outlived a sleep or a change of network holds connections that lead nowhere.
    if (m_core->status() == CoreStatus::connected)
        detach(_restartTunnel(), "reconnect");
}

QCoro::Task<void> AppState::_restartTunnel()
{
    // Started first, so the tunnel shows as coming back while it goes down.
    m_reconnect->start();
    try {
        co_await m_core->disconnect();
    } catch (const std::exception &e) {
        // The first attempt tries the restore again before it sets anything.
        qWarning("stopping the tunnel to reconnect: %s", e.what());
    }
}

QCoro::Task<Reconnector::Outcome> AppState::_reconnectAttempt()
{
    QPointer<AppState> self(this);
    const quint64 generation = m_generation;
    QString code;
    std::optional<ApiException> apiFailure;
    try {
        co_await _connect();
    } catch (const ApiException &e) {
        code = e.code();
        apiFailure = e;
    } catch (const CoreException &e) {
        code = e.code();
        if (e.detail())
            m_core->setLastError(e.detail());
    } catch (const std::exception &e) {
        qWarning("reconnect attempt: %s", e.what());
        code = QStringLiteral("error");
    }
    if (self && apiFailure)
        co_await _onApiFailure(*apiFailure, generation);
    if (!self)
        co_return Reconnector::Outcome::stop;
    const bool up = m_core->status() == CoreStatus::connected;
    qInfo("reconnect attempt %d: %s", m_reconnect->attempt(),
          up               ? "connected"
          : code.isEmpty() ? "failed"
                           : qPrintable(code));
    // An account that is no longer valid ends it at once, and says why.
    if (code == u"login_required" || code == u"subscription_expired" || !loggedIn()) {
        _setError(code.isEmpty() ? QStringLiteral("login_required") : code);
        notify();
        co_return Reconnector::Outcome::stop;
    }
    co_return up ? Reconnector::Outcome::connected : Reconnector::Outcome::failed;
}
