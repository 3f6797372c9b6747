// Start-up up to the window: everything local runs to its end; the network does not hold it up.
#include "app_state/app_state.h"

#include "app_state/preferences.h"
#include "app_state/token_store.h"
#include "core/core_exception.h"
#include "core/engine_paths.h"
#include "windows/admin_rights.h"

#include <QDir>
#include <QHostAddress>
#include <QPointer>
#include <QUrl>

#include <optional>
#include <utility>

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

// Development builds only: the engine the client starts, where the stand-in is not beside the
// program under the engine's name (on Windows it never is). Empty: the engine beside the program.
QString developmentEngine()
{
#ifndef TARN_DEVELOPMENT
    return {};
#else
    const QString engine = qEnvironmentVariable("TARN_DEV_ENGINE");
    if (engine.isEmpty())
        return {};
    qInfo("engine: %s (development)", qPrintable(QDir::toNativeSeparators(engine)));
    return engine;
#endif
}

} // namespace

QCoro::Task<std::unique_ptr<AppState>> AppState::create(Environment environment)
{
    auto prefs = environment.prefs ? environment.prefs : std::make_shared<Preferences>();
    environment.prefs = prefs;
    // One folder for the whole run: the engine's files and the proxy snapshot stay together.
    if (environment.dataDir.isEmpty())
        environment.dataDir = engine_paths::runDataDirectory();
    else
        engine_paths::useDataDirectory(environment.dataDir);
    if (environment.core.exitAddressServices.isEmpty())
        environment.core.exitAddressServices = developmentExitAddressServices();
    if (environment.core.coreExe.isEmpty())
        environment.core.coreExe = developmentEngine();

    CoreController::ProxyPortCallback record = [prefs](std::optional<int> port) {
        return recordProxyPort(prefs, port);
    };

    // A run that ended while the system proxy pointed at its engine is repaired first; what cannot
    // be restored now stays recorded, and the controller retries it before it sets a proxy again.
    environment.core.unrestoredProxyPort = co_await CoreController::repairSystemProxy(
        prefs->integer(Preferences::kProxyPort), record, environment.core.system);
    auto *core = new CoreController(record, environment.dataDir, environment.core);
    // The rights check may start a process and the token read asks the credential store: both are
    // slow and independent, so they run side by side (tasks start at once). A check that starts a
    // process waits for the token instead when it may: without a login it is asked after the first
    // screen, which needs nothing of it.
    const bool rightsLater = environment.processesAfterScreen && !environment.core.system.isElevated &&
                             elevationCheckStartsProcess();
    std::optional<QCoro::Task<bool>> checkingRights;
    if (!rightsLater)
        checkingRights.emplace(environment.core.system.isElevated ? environment.core.system.isElevated()
                                                                  : isElevated());
    std::unique_ptr<AppState> state(new AppState(prefs, core, false, environment));
    QCoro::Task<std::optional<QString>> loadingToken = state->m_tokens->load(*prefs);
    const std::optional<QString> token = co_await std::move(loadingToken);
    if (checkingRights) {
        state->m_elevated = co_await std::move(*checkingRights);
    } else if (token) {
        // A login's screens show what follows from the rights (the tunnel's default).
        QCoro::Task<bool> checking = isElevated();
        state->m_elevated = co_await std::move(checking);
    } else {
        state->m_rightsCheckPending = true;
    }
    if (token)
        state->m_api->setToken(*token);
    co_await TarnApi::detectDeviceName(environment.hostName);

    state->_restoreLocal();
    state->m_starting = state->loggedIn();
    // A failed repair is the state's systemNotice from here on (the controller keeps the port).
    state->_takeProxySettingsSetAside();
    if (environment.processesAfterScreen)
        state->m_startWithWindowsPending = true;
    else
        state->refreshStartWithWindows();
    detach(state->_restoreAccount(), "account refresh");
    co_return state;
}

void AppState::afterFirstScreen()
{
    if (std::exchange(m_startWithWindowsPending, false))
        refreshStartWithWindows();
    if (!std::exchange(m_rightsCheckPending, false))
        return;
    detach(
        [](QPointer<AppState> self) -> QCoro::Task<void> {
            const bool elevated = co_await isElevated();
            if (!self || elevated == self->m_elevated)
                co_return;
            self->m_elevated = elevated;
            self->notify();
        }(QPointer<AppState>(this)),
        "administrator check");
}
