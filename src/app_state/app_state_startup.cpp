// Start-up up to the window: everything local runs to its end; the network does not hold it up.
#include "app_state/app_state.h"

#include "app_state/preferences.h"
#include "app_state/token_store.h"
#include "core/core_exception.h"
#include "core/engine_paths.h"
#include "windows/admin_rights.h"

#include <QHostAddress>
#include <QUrl>

namespace {

// The record is what lets a later start repair a proxy left behind, so a write that did not reach
// the store fails: before a connect's first registry write, that stops the connect.
QCoro::Task<void> recordProxyPort(std::shared_ptr<Preferences> prefs, std::optional<int> port)
{
    const bool saved =
        port ? prefs->setInteger(Preferences::kProxyPort, *port) : prefs->remove(Preferences::kProxyPort);
    if (!saved)
        throw CoreException(QStringLiteral("settings_not_saved"), prefs->location());
    co_return;
}

// Development builds only: the demo answers the exit-address check from its local backend. Only
// an address on this computer is taken, so the switch cannot send the check anywhere else.
QList<QUrl> developmentExitAddressServices()
{
#ifndef TARN_DEVELOPMENT
    return {};
#else
    const QUrl url(qEnvironmentVariable("TARN_DEV_EXIT_ADDRESS_URL"), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"http")
        return {};
    const QHostAddress host(url.host());
    if (url.host() != u"localhost" && !host.isLoopback())
        return {};
    qInfo("exit-address check: %s (development)", qPrintable(url.toString()));
    return {url};
#endif
}

} // namespace

QCoro::Task<std::unique_ptr<AppState>> AppState::create(Environment environment)
{
    auto prefs = environment.prefs ? environment.prefs : std::make_shared<Preferences>();
    environment.prefs = prefs;
    if (environment.dataDir.isEmpty())
        environment.dataDir = engine_paths::dataDirectory();
    if (environment.core.exitAddressServices.isEmpty())
        environment.core.exitAddressServices = developmentExitAddressServices();

    CoreController::ProxyPortCallback record = [prefs](std::optional<int> port) {
        return recordProxyPort(prefs, port);
    };

    // A run that ended while the system proxy pointed at its engine is repaired first; what cannot
    // be restored now stays recorded, and the controller retries it before it sets a proxy again.
    environment.core.unrestoredProxyPort = co_await CoreController::repairSystemProxy(
        prefs->integer(Preferences::kProxyPort), record, environment.core.system);
    auto *core = new CoreController(record, environment.dataDir, environment.core);
    // The rights check starts a process and the token read asks the credential store: both are slow
    // and independent, so they run side by side (tasks start at once).
    QCoro::Task<bool> checkingRights =
        environment.core.system.isElevated ? environment.core.system.isElevated() : isElevated();
    std::unique_ptr<AppState> state(new AppState(prefs, core, false, environment));
    QCoro::Task<std::optional<QString>> loadingToken = state->m_tokens->load(*prefs);
    const std::optional<QString> token = co_await std::move(loadingToken);
    state->m_elevated = co_await std::move(checkingRights);
    if (token)
        state->m_api->setToken(*token);
    co_await TarnApi::detectDeviceName(environment.hostName);

    state->_restoreLocal();
    state->m_starting = state->loggedIn();
    if (core->unrestoredProxyPort())
        state->_setError(QStringLiteral("proxy_not_restored"));
    detach(state->_restoreAccount(), "account refresh");
    co_return state;
}
