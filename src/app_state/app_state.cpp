// Construction, notification, the action wrapper and the account's comings and goings.
#include "app_state/app_state.h"

#include "app_state/link_policy.h"
#include "app_state/preferences.h"
#include "app_state/token_store.h"
#include "core/core_exception.h"
#include "i18n/catalogue.h"
#include "models/json_errors.h"
#include "ping/tcp_ping.h"
#include "windows/admin_rights.h"
#include "windows/system_events.h"
#include "windows/system_proxy.h"

#include <QDebug>
#include <QDir>
#include <QNetworkAccessManager>

#include <nlohmann/json.hpp>

AppState::AppState(std::shared_ptr<Preferences> prefs, CoreController *core, bool elevated,
                   Environment environment)
    : m_prefs(std::move(prefs))
    , m_core(core)
    , m_elevated(elevated)
    , m_administratorAccount(environment.administratorAccount ? environment.administratorAccount()
                                                              : ::administratorAccount())
    , m_timing(environment.timing)
    , m_relaunchAsAdmin(std::move(environment.relaunchAsAdmin))
    , m_relaunchRefusal(environment.relaunchRefusal ? std::move(environment.relaunchRefusal)
                                                    : relaunchRefusal)
    , m_probe(environment.probe ? std::move(environment.probe) : tcpPing)
    , m_dataDir(environment.dataDir)
    , m_apiTiming(environment.api)
{
    m_core->setParent(this);
    auto keychain = environment.keychain ? environment.keychain : CredentialStore::system();
    m_tokens = std::make_unique<TokenStore>(keychain, TokenStore::entryKeyFor(m_prefs->location()));
    QObject::connect(m_core, &CoreController::changed, this, &AppState::_onCoreChanged);
    // A refused write is told once a run: the setting still holds until the program ends.
    m_prefs->setFailureHandler([self = QPointer<AppState>(this)](const QString &) {
        if (!self || self->m_prefsFailureShown)
            return;
        self->m_prefsFailureShown = true;
        self->_setError(QStringLiteral("settings_not_saved"));
        self->notify();
    });
    QObject::connect(m_core, &CoreController::trafficChanged, this, &AppState::trafficChanged);
    m_orderTimer.setInterval(m_timing.orderPoll);
    QObject::connect(&m_orderTimer, &QTimer::timeout, this, [this]() { detach(_orderTick(), "order poll"); });
    m_api = _makeApi();
    _setUpReconnect(environment);
}

AppState::~AppState()
{
    m_prefs->setFailureHandler({});
    m_orderTimer.stop();
    // Requests still in flight hold the old client's state; they end with the network manager.
    m_generation++;
}

void AppState::notify()
{
    emit changed();
}

void AppState::_onCoreChanged()
{
    const CoreStatus status = m_core->status();
    if (status == CoreStatus::connected && m_lastStatus != CoreStatus::connected) {
        m_connectedClock.start();
        // A change of network matters to a tunnel that is up, or coming back.
        m_events->watchNetwork();
    } else if (status != CoreStatus::connected)
        m_connectedClock.invalidate();
    const CoreStatus before = m_lastStatus;
    m_lastStatus = status;
    _onStatusForReconnect(before, status);
    // A connect takes the user's settings anew: what was set aside before is old news then.
    if (status == CoreStatus::connected)
        m_proxySettingsSetAside.reset();
    _takeProxySettingsSetAside();
    notify();
}

void AppState::_takeProxySettingsSetAside()
{
    if (std::optional<QString> aside = takeSetAsideProxySettings())
        m_proxySettingsSetAside = std::move(aside);
}

QString AppState::systemNotice() const
{
    // A proxy left pointing at a stopped engine cuts the user off: it is said, never silent.
    if (m_core->unrestoredProxyPort())
        return QStringLiteral("proxy_not_restored");
    if (m_proxySettingsSetAside)
        return QStringLiteral("proxy_settings_set_aside");
    return QString();
}

QString AppState::systemNoticeText() const
{
    const QString notice = systemNotice();
    if (notice == u"proxy_settings_set_aside")
        return i18n::tr(lang(), notice)
            .replace(QStringLiteral("{path}"), QDir::toNativeSeparators(*m_proxySettingsSetAside));
    return notice.isEmpty() ? QString() : i18n::trError(lang(), notice);
}

bool AppState::stoppedUnexpectedly() const
{
    return m_core->status() == CoreStatus::error && m_core->stoppedUnexpectedly();
}

qint64 AppState::connectedMs() const
{
    return m_connectedClock.isValid() ? m_connectedClock.elapsed() : 0;
}

namespace {
int g_detachedRunning = 0;
}

int AppState::detachedRunning()
{
    return g_detachedRunning;
}

void AppState::detach(QCoro::Task<void> task, const char *what)
{
    ++g_detachedRunning;
    [](QCoro::Task<void> task, const char *what) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const std::exception &e) {
            qWarning("%s failed: %s", what, e.what());
        } catch (...) {
            qWarning("%s failed", what);
        }
        --g_detachedRunning;
    }(std::move(task), what);
}

void AppState::dismissError()
{
    if (!m_error || m_errorAction.isEmpty())
        return;
    m_error.reset();
    m_errorAction.clear();
    notify();
}

void AppState::_setError(const QString &code)
{
    m_error = code;
    m_errorAction.clear();
}

QCoro::Task<QString> AppState::_run(QString name, const Action &action, bool quiet)
{
    QPointer<AppState> self(this);
    const quint64 generation = m_generation;
    ++m_busyCount;
    // A quiet action sets no error, so it clears none either: one shown stays until an action the
    // user started replaces it.
    if (!quiet) {
        m_error.reset();
        m_errorAction.clear();
    }
    notify();

    QString code;
    std::optional<QString> detail;
    std::optional<ApiException> apiFailure;
    try {
        co_await action();
    } catch (const ApiException &e) {
        code = e.code();
        apiFailure = e;
    } catch (const CoreException &e) {
        code = e.code();
        detail = e.detail();
    } catch (const std::exception &e) {
        // A record that does not read, a broken profile, anything unforeseen: a generic failure,
        // never an exception loose in the event loop.
        qWarning("action failed: %s", e.what());
        code = QStringLiteral("error");
    } catch (...) {
        code = QStringLiteral("error");
    }
    if (self && apiFailure)
        co_await _onApiFailure(*apiFailure, generation);
    if (!self)
        co_return code;
    if (detail)
        m_core->setLastError(detail);
    if (!code.isEmpty() && !quiet) {
        m_error = code;
        m_errorAction = name;
    }
    --m_busyCount;
    notify();
    co_return code;
}

QCoro::Task<void> AppState::_onApiFailure(const ApiException &e, quint64 generation)
{
    // Only an answer of the backend (it carries a status) about the account that is still held.
    if (e.code() == u"login_required" && e.status() && _current(generation) && loggedIn())
        co_await _leaveAccount(QStringLiteral("revoked"));
}

std::unique_ptr<TarnApi> AppState::_makeApi()
{
    QStringList usable;
    for (const QString &entry : backends()) {
        // A stored entry that is not allowed is skipped, so no token ever travels in the clear.
        if (link_policy::isAllowedBackend(entry))
            usable.append(entry);
        else
            qWarning().noquote() << "skipping backend address" << entry;
    }
    std::optional<QString> token = m_api ? m_api->token() : std::nullopt;
    // The network manager is made at the first request: a visitor's start asks the backend nothing.
    TarnApi::ClientSource client = [self = QPointer<AppState>(this)]() {
        if (!self)
            return static_cast<QNetworkAccessManager *>(nullptr);
        if (!self->m_http)
            self->m_http = new QNetworkAccessManager(self);
        return self->m_http;
    };
    return std::make_unique<TarnApi>(usable, std::move(client), token, m_apiTiming);
}

std::optional<VpnProfile> AppState::_tryProfile(const QString &text)
{
    try {
        const std::string bytes = text.toStdString();
        const auto document = nlohmann::ordered_json::parse(bytes, nullptr, false);
        if (!document.is_object())
            return std::nullopt;
        return VpnProfile::fromJson(document);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

void AppState::_restoreLocal()
{
    m_localProfiles.clear();
    for (const QString &text : m_prefs->list(Preferences::kLocalProfiles).value_or(QStringList())) {
        if (auto profile = _tryProfile(text))
            m_localProfiles.append(*profile);
    }
    m_selectedKey = m_prefs->text(Preferences::kSelected);
}

QCoro::Task<void> AppState::_restoreAccount()
{
    QPointer<AppState> self(this);
    if (loggedIn()) {
        co_await refreshAccount(true);
    } else if (!m_localProfiles.isEmpty()) {
        detach(pingAll(), "latency probe");
    }
    if (self && m_starting) {
        m_starting = false;
        notify();
    }
    if (self)
        co_await _connectOnStart();
}

QCoro::Task<void> AppState::_enterAccount(QString token, UserInfo user)
{
    ++m_generation;
    m_api->setToken(token);
    m_user = std::move(user);
    m_pendingEmail.reset();
    m_leftReason.clear();
    m_leftEmail.clear();
    co_await m_tokens->save(token, *m_prefs);
}

QCoro::Task<void> AppState::_leaveAccount(QString reason)
{
    QPointer<AppState> self(this);
    ++m_generation;
    const bool tunnelOfAccount = _accountTunnel();
    _stopReconnect();
    m_leftReason = reason;
    m_leftEmail = m_user ? m_user->email : QString();
    m_api->setToken(std::nullopt);
    m_prefs->remove(Preferences::kToken);
    m_user.reset();
    m_servers.clear();
    m_devices.clear();
    m_deviceLimit = 3;
    m_lastRedeem.reset();
    m_pendingEmail.reset();
    m_orderTimer.stop();
    m_order.reset();
    notify();

    const bool removed = co_await m_tokens->clear(*m_prefs);
    if (!self)
        co_return;
    if (!removed)
        _setError(QStringLiteral("token_not_removed"));
    if (tunnelOfAccount) {
        try {
            co_await m_core->disconnect();
        } catch (const std::exception &e) {
            qWarning("disconnecting after leaving the account failed: %s", e.what());
        }
    }
}

QString AppState::errorText() const
{
    return m_error ? i18n::trError(lang(), *m_error) : QString();
}

bool AppState::tokenSessionOnly() const
{
    return m_tokens->sessionOnly();
}

QString AppState::t(const QString &key) const
{
    return i18n::tr(lang(), key);
}

QString AppState::trError(const QString &code) const
{
    return i18n::trError(lang(), code);
}
