// Start-up up to the window: everything local runs to its end; the network does not hold it up.
#include "app_state/app_state.h"

#include "app_state/preferences.h"
#include "app_state/token_store.h"
#include "core/engine_paths.h"
#include "windows/admin_rights.h"
#include "windows/system_proxy.h"

namespace {

QCoro::Task<void> recordProxyPort(std::shared_ptr<Preferences> prefs, std::optional<int> port)
{
    if (port)
        prefs->setInteger(Preferences::kProxyPort, *port);
    else
        prefs->remove(Preferences::kProxyPort);
    co_return;
}

} // namespace

QCoro::Task<std::unique_ptr<AppState>> AppState::create(Environment environment)
{
    auto prefs = environment.prefs ? environment.prefs : std::make_shared<Preferences>();
    environment.prefs = prefs;
    if (environment.dataDir.isEmpty())
        environment.dataDir = engine_paths::dataDirectory();

    CoreController::ProxyPortCallback record = [prefs](std::optional<int> port) {
        return recordProxyPort(prefs, port);
    };

    // A run that ended while the system proxy pointed at its engine is repaired first.
    if (const std::optional<int> port = prefs->integer(Preferences::kProxyPort)) {
        try {
            if (environment.core.system.clearSystemProxy)
                co_await environment.core.system.clearSystemProxy(*port);
            else
                co_await clearSystemProxy(*port);
            prefs->remove(Preferences::kProxyPort);
        } catch (const std::exception &e) {
            qWarning("the system proxy could not be restored: %s", e.what());
        }
    }

    auto *core = new CoreController(record, environment.dataDir, environment.core);
    const bool elevated = environment.core.system.isElevated ? co_await environment.core.system.isElevated()
                                                             : co_await isElevated();

    std::unique_ptr<AppState> state(new AppState(prefs, core, elevated, environment));
    if (const std::optional<QString> token = co_await state->m_tokens->load(*prefs))
        state->m_api->setToken(*token);
    co_await TarnApi::detectDeviceName(environment.hostName);

    state->_restoreLocal();
    state->m_starting = state->loggedIn();
    detach(state->_restoreAccount(), "account refresh");
    co_return state;
}
