#pragma once

#include "api/tarn_api.h"
#include "app_state/reconnector.h"
#include "core/core_controller.h"
#include "models/device_info.h"
#include "models/order_info.h"
#include "models/plan_info.h"
#include "models/server_entry.h"
#include "models/user_info.h"
#include "models/vpn_profile.h"

#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Preferences;
class TokenStore;
class CredentialStore;
class QNetworkAccessManager;
class SystemEvents;

// Every period and limit of the flows; tests shrink them.
struct AppStateTiming
{
    std::chrono::milliseconds orderPoll{5000};
    std::chrono::milliseconds probeLimit{3000};
    int maxParallelProbes = 64;
    ReconnectTiming reconnect;
};

// What start-up builds the state from; members left empty take the real thing.
struct AppStateEnvironment
{
    std::shared_ptr<Preferences> prefs; // the user's own store
    QString dataDir;                    // engine_paths::runDataDirectory(); fixed for the run
    CoreController::Options core;       // the engine next to the program, Windows itself
    TarnApi::Timing api;
    AppStateTiming timing;
    std::shared_ptr<CredentialStore> keychain; // the operating system's credential store
    std::function<QCoro::Task<bool>()> relaunchAsAdmin;
    std::function<QString()> relaunchRefusal;   // why the relaunch must not go ahead; "" when it may
    std::function<bool()> administratorAccount; // whether this user can confirm that relaunch
    std::function<QString()> hostName;          // for the device name
    // Network changes and resume from sleep: the platform's own unless a test raises them itself.
    std::shared_ptr<SystemEvents> events;
    // The program Windows starts at log-on when "Start with Windows" is on.
    QString programPath; // QCoreApplication::applicationFilePath()
    // Set by the program: what start-up learns by starting a process waits for the first screen
    // (AppState::afterFirstScreen), which needs none of it: the "Start with Windows" entry (read
    // with Windows' reg) and, without a login, the administrator check where it starts a process
    // (everywhere but Windows, which reads its own token).
    bool processesAfterScreen = false;
    // The latency probe: tcpPing unless a test puts another in its place.
    std::function<QCoro::Task<std::optional<int>>(QString host, int port, std::chrono::milliseconds limit)>
        probe;
};

// The one object the screens read and call: settings, the server list and its latencies, the
// account, the plans and the order being paid, and every user action. `changed()` fires after every
// change of anything it holds and after every engine status change; traffic samples (about one a
// second) fire `trafficChanged()` instead, so a sample re-evaluates only what shows traffic.
//
// Flows live in one source file per family: app_state_settings.cpp, _connect, _servers, _account,
// _orders, _update, _reconnect (start with Windows, connect on start, the reconnect); the QML face
// in app_state_qml.cpp; start-up in app_state_startup.cpp.
class AppState : public QObject
{
    Q_OBJECT

    // Settings
    Q_PROPERTY(QString lang READ lang NOTIFY changed)
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY changed)
    Q_PROPERTY(QVariantList languages READ qmlLanguages CONSTANT)
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY changed)
    Q_PROPERTY(int accent READ accent NOTIFY changed)
    Q_PROPERTY(bool tun READ tun NOTIFY changed)
    Q_PROPERTY(bool global READ global NOTIFY changed)
    Q_PROPERTY(QStringList backends READ backends NOTIFY changed)
    Q_PROPERTY(bool hasBackend READ hasBackend NOTIFY changed)
    Q_PROPERTY(bool elevated READ elevated CONSTANT)
    Q_PROPERTY(bool startWithWindows READ startWithWindows NOTIFY changed)
    Q_PROPERTY(bool connectOnStart READ connectOnStart NOTIFY changed)
    Q_PROPERTY(bool autoReconnect READ autoReconnect NOTIFY changed)
    // False for a user who is not an administrator: no restart is offered, and "Whole PC" is
    // explained instead.
    Q_PROPERTY(bool administratorAccount READ administratorAccount CONSTANT)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)

    // Progress and errors
    Q_PROPERTY(bool starting READ starting NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ qmlError NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString systemNotice READ systemNotice NOTIFY changed)
    Q_PROPERTY(QString systemNoticeText READ systemNoticeText NOTIFY changed)
    Q_PROPERTY(QString errorAction READ errorAction NOTIFY changed)
    Q_PROPERTY(bool tokenSessionOnly READ tokenSessionOnly NOTIFY changed)

    // Account
    Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY changed)
    Q_PROPERTY(QVariant user READ qmlUser NOTIFY changed)
    Q_PROPERTY(QString pendingEmail READ qmlPendingEmail NOTIFY changed)
    Q_PROPERTY(QString leftReason READ leftReason NOTIFY changed)
    Q_PROPERTY(QString leftEmail READ leftEmail NOTIFY changed)
    Q_PROPERTY(bool needsPayment READ needsPayment NOTIFY changed)
    Q_PROPERTY(bool onTrial READ onTrial NOTIFY changed)
    Q_PROPERTY(QVariant daysLeft READ qmlDaysLeft NOTIFY changed)
    Q_PROPERTY(QVariantList devices READ qmlDevices NOTIFY changed)
    Q_PROPERTY(int deviceLimit READ deviceLimit NOTIFY changed)
    Q_PROPERTY(QVariant lastRedeem READ qmlLastRedeem NOTIFY changed)
    Q_PROPERTY(bool canShare READ canShare NOTIFY changed)
    Q_PROPERTY(QString guideUrl READ qmlGuideUrl NOTIFY changed)
    Q_PROPERTY(QString linksUrl READ qmlLinksUrl NOTIFY changed)
    Q_PROPERTY(QString androidUrl READ qmlAndroidUrl NOTIFY changed)
    Q_PROPERTY(QString helpUrl READ qmlHelpUrl NOTIFY changed)
    Q_PROPERTY(QString iosUrl READ qmlIosUrl NOTIFY changed)

    // Servers
    Q_PROPERTY(bool isAuto READ isAuto NOTIFY changed)
    Q_PROPERTY(bool canConnect READ canConnect NOTIFY changed)
    Q_PROPERTY(bool pinging READ pinging NOTIFY changed)

    // Plans, orders, update
    Q_PROPERTY(QVariantList plans READ qmlPlans NOTIFY changed)
    Q_PROPERTY(QStringList methods READ methods NOTIFY changed)
    Q_PROPERTY(QVariant order READ qmlOrder NOTIFY changed)
    Q_PROPERTY(QString latestVersion READ qmlLatestVersion NOTIFY changed)
    Q_PROPERTY(QString updateUrl READ qmlUpdateUrl NOTIFY changed)

    // Engine
    Q_PROPERTY(QString status READ qmlStatus NOTIFY changed)
    Q_PROPERTY(QString lastError READ qmlLastError NOTIFY changed)
    Q_PROPERTY(bool stoppedUnexpectedly READ stoppedUnexpectedly NOTIFY changed)
    Q_PROPERTY(int reconnectAttempt READ reconnectAttempt NOTIFY changed)
    Q_PROPERTY(qint64 up READ up NOTIFY trafficChanged)
    Q_PROPERTY(qint64 down READ down NOTIFY trafficChanged)
    Q_PROPERTY(qint64 upTotal READ upTotal NOTIFY trafficChanged)
    Q_PROPERTY(qint64 downTotal READ downTotal NOTIFY trafficChanged)
    Q_PROPERTY(QVariantList upHistory READ qmlUpHistory NOTIFY trafficChanged)
    Q_PROPERTY(QVariantList downHistory READ qmlDownHistory NOTIFY trafficChanged)

public:
    using Timing = AppStateTiming;
    using Environment = AppStateEnvironment;

    // Start-up up to the window: repairs a system proxy left behind, creates the controller, asks for
    // administrator rights, reads the token, fixes the device name and restores the local state.
    // The account refresh of a stored token then runs on without being waited for (`starting`).
    static QCoro::Task<std::unique_ptr<AppState>> create(Environment environment = {});

    ~AppState() override;

    // Tasks started without being waited for (a registry read, an account refresh) that have not
    // ended yet, across every state; they end on their own once what they wait for answers.
    static int detachedRunning();

    // --- settings ------------------------------------------------------------------------------
    QString lang() const;
    bool rightToLeft() const;
    QString themeMode() const;
    int accent() const;
    // The same, as a run saved them: the look (and words) of the window before the state exists.
    static QString savedLanguage(const Preferences &prefs);
    static QString savedThemeMode(const Preferences &prefs);
    static int savedAccent(const Preferences &prefs);
    bool tun() const;
    bool global() const;
    QStringList backends() const;
    bool hasBackend() const;
    bool loggedIn() const;
    bool elevated() const { return m_elevated; }
    // What start-up leaves until the first screen is up (Environment::processesAfterScreen). Once;
    // later calls do nothing.
    void afterFirstScreen();
    bool administratorAccount() const { return m_administratorAccount; }
    static QString appVersion();

    Q_INVOKABLE void setLang(const QString &code);
    Q_INVOKABLE void setThemeMode(const QString &mode);
    Q_INVOKABLE void setAccent(int index);
    Q_INVOKABLE void setTun(bool on);
    Q_INVOKABLE void setGlobal(bool on);
    // Stores the cleaned list and logs out when it changed. Entries that are not https:// (or
    // http:// to this computer) are refused: nothing is stored and they are returned.
    QCoro::Task<QStringList> setBackends(QStringList lines);
    // Whether saving these lines would end the log-in (the cleaned list differs while logged in).
    Q_INVOKABLE bool backendsChangeSignsOut(const QStringList &lines) const;

    // --- set and forget (app_state_reconnect.cpp) ----------------------------------------------
    // Whether Windows starts the program at log-on, as last read from the Run key.
    bool startWithWindows() const { return m_startWithWindows; }
    bool connectOnStart() const;
    bool autoReconnect() const;
    // Writes or removes the Run entry, then reads back what is there; a failure is said in `error`.
    QCoro::Task<void> writeStartWithWindows(bool on);
    Q_INVOKABLE void setStartWithWindows(bool on);
    // Reads the Run entry again (another tool may have removed it).
    QCoro::Task<void> readStartWithWindows();
    Q_INVOKABLE void refreshStartWithWindows();
    Q_INVOKABLE void setConnectOnStart(bool on);
    // Off also stops a reconnect under way.
    Q_INVOKABLE void setAutoReconnect(bool on);

    // --- progress and errors --------------------------------------------------------------------
    bool starting() const { return m_starting; }
    bool busy() const { return m_busyCount > 0; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const;
    // A problem of the computer rather than of an action, kept apart from `error` (which belongs to
    // the action that set it), so no action clears it: "proxy_not_restored" while a proxy of ours
    // could not be put back, until a restore succeeds; "proxy_settings_set_aside" when a restore
    // found the user's earlier settings unreadable and set the file aside, until the next connect
    // takes the settings anew; "" otherwise.
    QString systemNotice() const;
    // Its message in the current language, with the place of the file set aside.
    QString systemNoticeText() const;
    // The operation whose failure `error` holds ("login", "redeem", "toggleConnect"…; the names of
    // the operations below), so each screen shows only what its own actions caused; "" for a
    // failure of no action (a setting that was not written, a token left behind).
    QString errorAction() const { return m_errorAction; }
    // The user moved on (another screen, tab or dialog): an action's failure is no longer shown.
    Q_INVOKABLE void dismissError();
    bool tokenSessionOnly() const;

    // --- account --------------------------------------------------------------------------------
    const std::optional<UserInfo> &user() const { return m_user; }
    const std::optional<QString> &pendingEmail() const { return m_pendingEmail; }
    // Why the last log-in ended, for the welcome screen: "deleted" (the account was deleted),
    // "revoked" (the backend no longer took the token), or "" (logged out, or never logged in).
    // Cleared by the next log-in. `leftEmail` is the address of that account.
    QString leftReason() const { return m_leftReason; }
    QString leftEmail() const { return m_leftEmail; }
    bool needsPayment() const;
    bool onTrial() const;
    std::optional<int> daysLeft() const;
    const QList<DeviceInfo> &devices() const { return m_devices; }
    int deviceLimit() const { return m_deviceLimit; }
    const std::optional<std::pair<QString, int>> &lastRedeem() const { return m_lastRedeem; }
    std::optional<ServerEntry> shareTarget() const;
    bool canShare() const;
    bool _accountTunnel() const;
    std::optional<QString> guideUrl() const;
    std::optional<QString> linksUrl() const;
    std::optional<QString> helpUrl() const;
    std::optional<QString> iosUrl() const;

    // Each action runs inside _run and gives "" on success or the error code it failed with;
    // `login` gives "email_not_verified" when it moved on to the e-mail code step.
    QCoro::Task<QString> login(QString email, QString password, bool registerAccount);
    QCoro::Task<QString> verifyCode(QString code);
    QCoro::Task<QString> resendCode();
    QCoro::Task<QString> refreshAccount(bool quiet = false);
    QCoro::Task<QString> logout();
    QCoro::Task<QString> loadDevices(bool quiet = false);
    QCoro::Task<QString> removeDevice(QString id);
    QCoro::Task<QString> deleteAccount(QString password);
    // Outside _run: these raise ApiException to their caller.
    QCoro::Task<ShareInfo> shareLink();
    QCoro::Task<QString> subscriptionLink();

    // --- servers --------------------------------------------------------------------------------
    const QList<ServerEntry> &servers() const { return m_servers; }
    const QList<VpnProfile> &localProfiles() const { return m_localProfiles; }
    // One stored local profile's text read back, or none when it does not read.
    static std::optional<VpnProfile> _tryProfile(const QString &text);
    const std::optional<QString> &selectedKey() const { return m_selectedKey; }
    const QHash<QString, std::optional<int>> &pings() const { return m_pings; }
    bool pinging() const { return m_pinging; }
    QList<ServerEntry> allServers() const;
    std::optional<ServerEntry> selected() const;
    bool isAuto() const;
    bool canConnect() const;
    const std::optional<ServerEntry> &lastServer() const { return m_lastServer; }
    QCoro::Task<void> selectAuto();
    QCoro::Task<void> pingAll();
    QCoro::Task<std::optional<ServerEntry>> fastest();

    // --- connect --------------------------------------------------------------------------------
    CoreController *core() const { return m_core; }
    // Disconnects when a tunnel is up or coming up; otherwise connects (inside _run).
    QCoro::Task<QString> toggleConnect();
    // Disconnects when not disconnected; called before the process ends.
    QCoro::Task<void> shutdown();
    // Milliseconds since the tunnel came up, on a monotonic clock; 0 when not connected.
    Q_INVOKABLE qint64 connectedMs() const;

    // --- plans, orders, redeem ------------------------------------------------------------------
    const QList<PlanInfo> &plans() const { return m_plans; }
    const QStringList &methods() const { return m_methods; }
    const std::optional<OrderInfo> &order() const { return m_order; }
    bool orderPolling() const { return m_orderTimer.isActive(); }
    QCoro::Task<QString> loadPlans();
    QCoro::Task<QString> startOrder(QString plan, QString method);
    QCoro::Task<QString> claimOrder();
    Q_INVOKABLE void cancelOrderView();
    std::optional<QString> qrUrl(const QString &method) const;
    QCoro::Task<QString> redeem(QString code);

    // --- update ---------------------------------------------------------------------------------
    const std::optional<QString> &latestVersion() const { return m_latestVersion; }
    const std::optional<QString> &updateUrl() const { return m_updateUrl; }
    QCoro::Task<void> checkForUpdate();

    // --- engine, as the screens read it ---------------------------------------------------------
    bool stoppedUnexpectedly() const;
    // The engine's status, except that a reconnect under way shows as connecting.
    CoreStatus shownStatus() const;
    // The reconnect attempt under way or waited for (1 for the first); 0 when none.
    int reconnectAttempt() const { return m_reconnect->attempt(); }
    const Reconnector &reconnector() const { return *m_reconnect; }
    qint64 up() const { return m_core->up(); }
    qint64 down() const { return m_core->down(); }
    qint64 upTotal() const { return m_core->upTotal(); }
    qint64 downTotal() const { return m_core->downTotal(); }

    // --- QML face (app_state_qml.cpp) -----------------------------------------------------------
    // Operations the screens start: each resolves to "" on success or the error code, never throws.
    Q_INVOKABLE QCoro::QmlTask toggleConnectTask();
    Q_INVOKABLE QCoro::QmlTask loginTask(const QString &email, const QString &password, bool registerAccount);
    Q_INVOKABLE QCoro::QmlTask verifyCodeTask(const QString &code);
    Q_INVOKABLE QCoro::QmlTask resendCodeTask();
    Q_INVOKABLE QCoro::QmlTask refreshAccountTask();
    Q_INVOKABLE QCoro::QmlTask logoutTask();
    // Quiet: a failure is returned and not shown (the load a screen starts by itself).
    Q_INVOKABLE QCoro::QmlTask loadDevicesTask(bool quiet = false);
    Q_INVOKABLE QCoro::QmlTask removeDeviceTask(const QString &id);
    Q_INVOKABLE QCoro::QmlTask deleteAccountTask(const QString &password);
    Q_INVOKABLE QCoro::QmlTask loadPlansTask();
    Q_INVOKABLE QCoro::QmlTask startOrderTask(const QString &plan, const QString &method);
    Q_INVOKABLE QCoro::QmlTask claimOrderTask();
    Q_INVOKABLE QCoro::QmlTask redeemTask(const QString &code);
    // Resolves to {code: "" or the error code, link, qr} (qr: the PNG data URI as sent).
    Q_INVOKABLE QCoro::QmlTask shareLinkTask();
    // Resolves to {code, link}.
    Q_INVOKABLE QCoro::QmlTask subscriptionLinkTask();
    // Resolves to the refused entries; empty when the list was saved.
    Q_INVOKABLE QCoro::QmlTask setBackendsTask(const QStringList &lines);
    // Resolves to false when Windows declined, or to an error code when the restart is refused
    // before asking; on true the program is on its way out.
    Q_INVOKABLE QCoro::QmlTask restartAsAdminTask();
    QCoro::Task<QVariant> restartAsAdmin();
    Q_INVOKABLE QString qrUrlFor(const QString &method) const;
    // Opens https:// (or http:// to this computer) addresses in the browser; false for any other.
    Q_INVOKABLE bool openLink(const QString &url) const;
    // The catalogue text of key, and of an error code, in the current language.
    Q_INVOKABLE QString t(const QString &key) const;
    Q_INVOKABLE QString trError(const QString &code) const;

    // Which reason the current error reports: set by every action through _run.
    // (Exposed to QML as text, empty for none.)
    QString qmlError() const { return m_error.value_or(QString()); }

signals:
    void changed();
    void trafficChanged();
    // The program should end now (after a restart as administrator).
    void quitRequested();
    // A failure of something the user did not start just now (the connect on start, a reconnect
    // that gave up), for the tray to show as well: the error code.
    void attention(const QString &code);

private:
    AppState(std::shared_ptr<Preferences> prefs, CoreController *core, bool elevated,
             Environment environment);

    void notify();
    // Runs one user action: busy while it runs, its failure as a code in `error`. Never throws.
    // Callers keep the action in a named variable while it runs: a temporary lambda handed straight
    // to a co_await expression is destroyed twice by g++ 12.
    using Action = std::function<QCoro::Task<void>()>;
    // A quiet action leaves `error` alone: its failure is only returned.
    QCoro::Task<QString> _run(QString name, const Action &action, bool quiet = false);
    // A failure of no user action, shown wherever the user is.
    void _setError(const QString &code);
    // Starts a task nobody waits for; whatever it throws is logged, never raised.
    static void detach(QCoro::Task<void> task, const char *what);

    std::unique_ptr<TarnApi> _makeApi();
    void _restoreLocal();
    QCoro::Task<void> _restoreAccount();

    // The account changes: a new token takes over, or the account is left. Both move the generation on,
    // so answers that belong to the account before are dropped when they arrive.
    QCoro::Task<void> _enterAccount(QString token, UserInfo user);
    QCoro::Task<void> _leaveAccount(QString reason = QString());
    bool _current(quint64 generation) const { return generation == m_generation; }
    // A backend answer that no longer accepts the token: the account is left.
    QCoro::Task<void> _onApiFailure(const ApiException &e, quint64 generation);

    QCoro::Task<void> _loadServers();
    QCoro::Task<void> _reloadDevices();
    QCoro::Task<void> _loadPlansQuietly();
    QCoro::Task<void> _connect();
    bool _probesAllowed() const;

    void _watchOrder();
    QCoro::Task<void> _orderTick();
    void _takeOrder(const OrderInfo &order);
    QCoro::Task<void> _afterPaid(quint64 generation);

    void _onCoreChanged();

    // app_state_reconnect.cpp
    void _setUpReconnect(const Environment &environment);
    void _onStatusForReconnect(CoreStatus before, CoreStatus now);
    void _onSystemEvent();
    QCoro::Task<void> _restartTunnel();
    QCoro::Task<Reconnector::Outcome> _reconnectAttempt();
    void _stopReconnect();
    QCoro::Task<void> _connectOnStart();

    std::shared_ptr<Preferences> m_prefs;
    CoreController *m_core;
    bool m_elevated;
    bool m_rightsCheckPending = false;
    bool m_startWithWindowsPending = false;
    bool m_administratorAccount;
    Timing m_timing;
    std::unique_ptr<TokenStore> m_tokens;
    std::function<QCoro::Task<bool>()> m_relaunchAsAdmin;
    std::function<QString()> m_relaunchRefusal;
    std::function<QCoro::Task<std::optional<int>>(QString, int, std::chrono::milliseconds)> m_probe;
    QString m_dataDir;
    TarnApi::Timing m_apiTiming;
    QNetworkAccessManager *m_http = nullptr; // made at the first backend request
    std::unique_ptr<TarnApi> m_api;

    std::optional<UserInfo> m_user;
    QList<ServerEntry> m_servers;
    QList<VpnProfile> m_localProfiles;
    std::optional<QString> m_selectedKey;
    int m_busyCount = 0;
    QHash<QString, std::optional<int>> m_pings;
    bool m_pinging = false;
    std::optional<QString> m_error;
    QString m_errorAction;
    std::optional<QString> m_pendingEmail;
    QString m_leftReason;
    QString m_leftEmail;
    std::optional<ServerEntry> m_lastServer;
    std::optional<std::pair<QString, int>> m_lastRedeem;
    QList<DeviceInfo> m_devices;
    int m_deviceLimit = 3;
    std::optional<QString> m_updateUrl;
    std::optional<QString> m_latestVersion;
    QList<PlanInfo> m_plans;
    QStringList m_methods;
    std::optional<OrderInfo> m_order;
    QTimer m_orderTimer;
    bool m_orderRequestInFlight = false;

    bool m_starting = false;
    // Where a restore set the user's unreadable proxy settings aside, while that is worth telling.
    std::optional<QString> m_proxySettingsSetAside;
    void _takeProxySettingsSetAside();
    bool m_prefsFailureShown = false;
    quint64 m_generation = 0;
    // Whether the tunnel being brought up or running carries the whole computer.
    bool m_tunnelIsTun = false;
    CoreStatus m_lastStatus = CoreStatus::disconnected;
    QElapsedTimer m_connectedClock;

    Reconnector *m_reconnect = nullptr;
    std::shared_ptr<SystemEvents> m_events;
    QString m_programPath;
    bool m_startWithWindows = false;

    // QML readers (app_state_qml.cpp)
    QVariantList qmlLanguages() const;
    QVariant qmlUser() const;
    QString qmlPendingEmail() const { return m_pendingEmail.value_or(QString()); }
    QVariant qmlDaysLeft() const;
    QVariantList qmlDevices() const;
    QVariant qmlLastRedeem() const;
    QString qmlGuideUrl() const { return guideUrl().value_or(QString()); }
    QString qmlLinksUrl() const { return linksUrl().value_or(QString()); }
    QString qmlAndroidUrl() const;
    QString qmlHelpUrl() const { return helpUrl().value_or(QString()); }
    QString qmlIosUrl() const { return iosUrl().value_or(QString()); }
    QVariantList qmlPlans() const;
    QVariant qmlOrder() const;
    QString qmlLatestVersion() const { return m_latestVersion.value_or(QString()); }
    QString qmlUpdateUrl() const { return m_updateUrl.value_or(QString()); }
    QString qmlStatus() const;
    QString qmlLastError() const { return m_core->lastError().value_or(QString()); }
    QVariantList qmlUpHistory() const;
    QVariantList qmlDownHistory() const;
    std::optional<QString> _url(const QString &path) const;
};
