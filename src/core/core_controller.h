#pragma once

#include "core/async_turn.h"
#include "core/core_status.h"
#include "core/system_integration.h"
#include "core/system_proxy_owner.h"
#include "models/live_connection.h"
#include "models/vpn_profile.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QProcess;

// Owns the one engine process: picks its ports and secret, writes its configuration, starts it,
// collects its output, waits for its control API, points the system proxy at it in "Proxy only"
// mode, and follows its traffic until the user disconnects or the engine dies. `changed()` fires
// after every status change, `trafficChanged()` after every traffic sample.
class CoreController : public QObject
{
    Q_OBJECT

public:
    // Every period and limit the controller uses; tests shrink them.
    struct Timing
    {
        // Readiness is asked again after the first period, growing by half each time up to the
        // second: an engine that answers quickly is not kept waiting a whole long period.
        std::chrono::milliseconds apiFirstPoll{20};
        std::chrono::milliseconds apiPollInterval{300};
        std::chrono::milliseconds apiTryLimit{2000};
        std::chrono::milliseconds apiStartLimit{30000};
        std::chrono::milliseconds killWait{5000};
        std::chrono::milliseconds requestLimit{3000};
        std::chrono::milliseconds exitAddressStepLimit{6000};
    };

    struct Options
    {
        QString coreExe; // empty: the engine next to the running program
        Timing timing;
        SystemIntegration system;        // members left empty use the platform's own
        QList<QUrl> exitAddressServices; // empty: defaultExitAddressServices()
        // A recorded port whose restore at start-up failed (what repairSystemProxy gave back):
        // the next connect restores it first, and fails without touching anything if it cannot.
        std::optional<int> unrestoredProxyPort;
    };

    // Told which local proxy port the system proxy points at (none once it is restored), so a
    // later start can repair a proxy left behind by a crash. Returns when the port is recorded.
    using ProxyPortCallback = std::function<QCoro::Task<void>(std::optional<int>)>;

    // The start-up repair, called with the recorded port before the controller is made: restores
    // the system proxy for `recordedPort`, then tells `record` to forget it; a failed restore keeps
    // the record. Never throws. Gives the port that is still unrestored (none when all is well),
    // for Options::unrestoredProxyPort.
    static QCoro::Task<std::optional<int>> repairSystemProxy(std::optional<int> recordedPort,
                                                             ProxyPortCallback record,
                                                             SystemIntegration system = {});

    CoreController(ProxyPortCallback onProxyPort, QString dataDir, QObject *parent = nullptr);
    CoreController(ProxyPortCallback onProxyPort, QString dataDir, Options options,
                   QObject *parent = nullptr);
    ~CoreController() override;

    // The two public services that tell a caller its address, asked in this order.
    static QList<QUrl> defaultExitAddressServices();

    CoreStatus status() const { return m_status; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    // Written by the application state when a failure carries a detail for the log screen.
    void setLastError(std::optional<QString> text) { m_lastError = std::move(text); }
    const std::optional<QDateTime> &startedAt() const { return m_startedAt; }
    // The error state came from an engine that ended by itself after it had connected (not from a
    // failed start); cleared by the next connect.
    bool stoppedUnexpectedly() const { return m_stoppedUnexpectedly; }
    qint64 up() const { return m_up; }
    qint64 down() const { return m_down; }
    qint64 upTotal() const { return m_upTotal; }
    qint64 downTotal() const { return m_downTotal; }
    const QStringList &log() const { return m_log; }
    const QList<qint64> &upHistory() const { return m_upHistory; }
    const QList<qint64> &downHistory() const { return m_downHistory; }

    // A port whose system proxy could not be restored yet; the next connect tries again first.
    std::optional<int> unrestoredProxyPort() const { return m_proxy.unrestoredPort(); }

    QString coreExe() const;
    const QString &dataDir() const { return m_dataDir; }
    const Timing &timing() const { return m_timing; }

    // Waits for a disconnect that is running, then returns at once while connecting or
    // connected. Raises CoreException: `core_missing`, `needs_admin` (also, with the address as
    // detail, when a system proxy left from before cannot be restored; nothing is started then),
    // `core_failed` (also when the engine cannot be prepared or started, after returning to
    // `disconnected`), `rule_sets_failed` (the engine ended at start because it could not fetch
    // the rule sets; the state is then `error`, as for any exit), or, after stopping the engine
    // and before the system proxy is touched, `core_outdated:<version>` for an engine older than
    // engine_version::minimum() and `core_unrecognised` for one whose version does not read.
    QCoro::Task<void> connect(VpnProfile profile, bool global, bool tun);

    // Works in any state and always ends `disconnected`. A failure to restore the system proxy is
    // raised after the engine has been stopped (the port stays recorded). Called while another
    // disconnect runs, it waits for that one and ends as it does.
    QCoro::Task<void> disconnect();

    // The engine's open connections, newest first; none when not connected or on any failure.
    QCoro::Task<std::optional<QList<LiveConnection>>> connections();

    // The same request, the answer's body as UTF-8 text for readConnectionChanges(); none when not
    // connected or on any failure. For a reader that keeps what it read before.
    QCoro::Task<std::optional<QByteArray>> connectionsAnswer();

    // Closes one connection, or all without an id. Never fails.
    QCoro::Task<void> closeConnections(std::optional<QString> id = std::nullopt);

    // The public address the outside world sees through the tunnel, or none.
    QCoro::Task<std::optional<QString>> exitAddress();

    // Reads a `/connections` answer: the body decoded by the declared charset (Latin-1 when
    // none), then strict JSON shapes; newest first. None on any failure.
    static std::optional<QList<LiveConnection>> readConnections(const QByteArray &body,
                                                                const QByteArray &contentType);

signals:
    // After every status change.
    void changed();
    // After every traffic sample.
    void trafficChanged();

private:
    // The control API's client, made at its first use: a start that never connects makes none.
    QNetworkAccessManager &_http();
    void _set(CoreStatus status);
    void _addLog(const QString &line);
    static int _freePort();
    static QString _randomHex();
    void _writeConfig(const VpnProfile &profile, int apiPort, const QString &secret, bool global,
                      int mixedPort, bool tun);
    void _removeConfig() const;
    QProcess *_startEngine(quint64 runId);
    QCoro::Task<void> _kill(QProcess *process);
    QCoro::Task<bool> _waitForApi(int apiPort, QString secret, std::function<bool()> stillCurrent);
    // After readiness: an engine older than the configuration needs, or one whose version does
    // not read, is stopped and refused (CoreException); false when it went away meanwhile.
    QCoro::Task<bool> _checkVersion(int apiPort, QString secret, std::function<bool()> stillCurrent);
    QCoro::Task<void> _onExit(QProcess *process, int exitCode);
    QCoro::Task<bool> _pointSystemProxyAt(int proxyPort, QProcess *process,
                                          std::function<bool()> stillCurrent,
                                          std::optional<SystemProxyOwner::EarlyRead> early);
    QCoro::Task<void> _stop();
    QCoro::Task<void> _failStart(QProcess *process, QString detail);

    void _watchTraffic(int apiPort, const QString &secret);
    void _onTrafficLine(const QString &line);
    void _addSample(qint64 up, qint64 down);
    void _dropTraffic();
    void _stopTraffic();

    QString m_dataDir;
    Timing m_timing;
    SystemIntegration m_system;
    QString m_coreExe;
    QList<QUrl> m_exitAddressServices;

    CoreStatus m_status = CoreStatus::disconnected;
    std::optional<QString> m_lastError;
    std::optional<QDateTime> m_startedAt;
    bool m_stoppedUnexpectedly = false;
    qint64 m_up = 0;
    qint64 m_down = 0;
    qint64 m_upTotal = 0;
    qint64 m_downTotal = 0;
    QStringList m_log;
    QList<qint64> m_upHistory;
    QList<qint64> m_downHistory;

    std::optional<int> m_apiPort;
    std::optional<QString> m_secret;
    QNetworkAccessManager *m_http = nullptr;
    QProcess *m_process = nullptr;
    bool m_stopping = false;
    SystemProxyOwner m_proxy;

    // One disconnect at a time; a second caller waits for the running one and shares its end.
    AsyncTurn m_stopTurn;
    std::shared_ptr<std::exception_ptr> m_stopFailure;
    quint64 m_stopCount = 0;
    QNetworkAccessManager *m_trafficClient = nullptr;
    QPointer<QNetworkReply> m_trafficReply;

    // Counts connect attempts, so work left over from an earlier attempt can tell it is stale.
    quint64 m_runId = 0;
};
