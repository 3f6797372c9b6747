#include "core/core_controller.h"

#include "config_builder/client_config.h"
#include "config_builder/server_checks.h"
#include "core/core_exception.h"
#include "core/engine_lifetime.h"
#include "core/engine_paths.h"
#include "core/engine_version.h"
#include "core/escape_codes.h"
#include "core/line_splitter.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroProcess>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace {

constexpr qsizetype kMaxLogLines = 200;
constexpr qsizetype kExitLogLines = 8;

// Both output streams of one engine process; a line cut between two reads stays here.
struct EngineOutput
{
    LineSplitter out;
    LineSplitter err;
};

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// Resumes at the process's next state change, or once the limit has passed. Awaiting the signal
// itself through qCoro would pass on its private-signal tag as a reference bound to null.
QCoro::Task<void> nextStateChange(QProcess *process, std::chrono::milliseconds limit)
{
    QTimer wake;
    wake.setSingleShot(true);
    QObject::connect(process, &QProcess::stateChanged, &wake, [&wake]() { wake.start(0); });
    wake.start(limit);
    co_await qCoro(&wake).waitForTimeout();
}

} // namespace

CoreController::CoreController(ProxyPortCallback onProxyPort, QString dataDir, QObject *parent)
    : CoreController(std::move(onProxyPort), std::move(dataDir), Options{}, parent)
{}

CoreController::CoreController(ProxyPortCallback onProxyPort, QString dataDir, Options options,
                               QObject *parent)
    : QObject(parent)
    , m_dataDir(std::move(dataDir))
    , m_timing(options.timing)
    , m_system(options.system.completed())
    , m_coreExe(std::move(options.coreExe))
    , m_exitAddressServices(std::move(options.exitAddressServices))
    , m_proxy(std::move(onProxyPort), m_system, options.unrestoredProxyPort)
{
    if (m_exitAddressServices.isEmpty())
        m_exitAddressServices = defaultExitAddressServices();
    // A run that was killed while connected left its configuration (the server's keys, the control
    // secret) behind. No engine of this controller runs yet, and one left by that run died with it.
    _removeConfig();
}

CoreController::~CoreController()
{
    _stopTraffic();
    // The engine must not outlive the program that started it.
    if (m_process) {
        QObject::disconnect(m_process, nullptr, this, nullptr);
        m_process->kill();
        m_process->waitForFinished(int(m_timing.killWait.count()));
    }
}

QCoro::Task<std::optional<int>> CoreController::repairSystemProxy(std::optional<int> recordedPort,
                                                                  ProxyPortCallback record,
                                                                  SystemIntegration system)
{
    return SystemProxyOwner::repair(recordedPort, std::move(record), std::move(system));
}

QList<QUrl> CoreController::defaultExitAddressServices()
{
    return {QUrl(QStringLiteral("https://api.ipify.org?format=json")),
            QUrl(QStringLiteral("https://ipinfo.io/json"))};
}

QString CoreController::coreExe() const
{
    return m_coreExe.isEmpty() ? engine_paths::coreExe() : m_coreExe;
}

QNetworkAccessManager &CoreController::_http()
{
    if (!m_http) {
        m_http = new QNetworkAccessManager(this);
        // The control API is on the loopback address; no proxy of the environment may sit between.
        m_http->setProxy(QNetworkProxy::NoProxy);
    }
    return *m_http;
}

void CoreController::_set(CoreStatus status)
{
    m_status = status;
    emit changed();
}

void CoreController::_addLog(const QString &line)
{
    m_log.append(line);
    if (m_log.size() > kMaxLogLines)
        m_log.removeFirst();
}

int CoreController::_freePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free local port: " + server.errorString().toStdString());
    const int port = server.serverPort();
    server.close();
    return port;
}

QString CoreController::_randomHex()
{
    QString hex;
    hex.reserve(32);
    for (int i = 0; i < 16; ++i)
        hex += QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(256), 2, 16, QLatin1Char('0'));
    return hex;
}

void CoreController::_writeConfig(const VpnProfile &profile, int apiPort, const QString &secret, bool global,
                                  int mixedPort, bool tun)
{
    // A server the engine would refuse is left out of the configuration rather than stopping it.
    const QStringList leftOut = server_checks::warnings(profile);
    for (const QString &line : leftOut) {
        qWarning("%s", qUtf8Printable(line));
        _addLog(line);
    }
    if (!server_checks::anyUsable(profile))
        throw std::runtime_error(leftOut.join(QLatin1Char('\n')).toStdString());
    engine_paths::ensureDataDirectory(m_dataDir);
    const QString path = engine_paths::configPath(m_dataDir);
    const std::string text = buildClientConfig(profile, apiPort, secret, global, mixedPort, tun).dump();
    QSaveFile file(path);
    // Owner-only before it is in place: it holds the user id, the Reality key and the control secret.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit())
        throw std::runtime_error("cannot write " + QDir::toNativeSeparators(path).toStdString() + ": " +
                                 file.errorString().toStdString());
}

QProcess *CoreController::_startEngine(quint64 runId)
{
    auto *process = new QProcess(this);
    process->setProgram(coreExe());
    process->setArguments(engine_paths::engineArguments(m_dataDir));
    process->setWorkingDirectory(m_dataDir);
    process->setProcessChannelMode(QProcess::SeparateChannels);

    auto output = std::make_shared<EngineOutput>();
    // Lines of a process that an earlier connect started must not land in the new log.
    auto take = [this, runId](const QStringList &lines) {
        if (runId != m_runId)
            return;
        for (const QString &line : lines)
            _addLog(escape_codes::stripped(line));
    };
    QObject::connect(process, &QProcess::readyReadStandardOutput, this,
                     [process, output, take]() { take(output->out.feed(process->readAllStandardOutput())); });
    QObject::connect(process, &QProcess::readyReadStandardError, this,
                     [process, output, take]() { take(output->err.feed(process->readAllStandardError())); });
    QObject::connect(process, &QProcess::finished, this, [this, process, output, take](int exitCode) {
        take(output->out.feed(process->readAllStandardOutput()) + output->out.finish());
        take(output->err.feed(process->readAllStandardError()) + output->err.finish());
        // Started without waiting: the handler catches everything itself.
        _onExit(process, exitCode);
    });

    engine_lifetime::prepare(*process);
    QObject::connect(process, &QProcess::started, this, [process, take]() {
        const engine_lifetime::Tie tie = engine_lifetime::adopt(*process);
        if (const std::optional<QString> line = engine_lifetime::describe(tie)) {
            qWarning("%s", qPrintable(*line));
            take({*line});
        }
    });

    m_process = process;
    process->start();
    return process;
}

QCoro::Task<void> CoreController::_kill(QProcess *process)
{
    QPointer<QProcess> guard(process);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        co_await qCoro(process).waitForFinished(m_timing.killWait);
    }
    if (!guard)
        co_return;
    // One that ignored the kill is left to clean up after itself whenever it ends.
    if (guard->state() == QProcess::NotRunning)
        guard->deleteLater();
    else
        QObject::connect(guard.data(), &QProcess::finished, guard.data(), &QObject::deleteLater);
}

void CoreController::_removeConfig() const
{
    // Its secrets are of no use once the engine is gone; the next connect writes a new one.
    const QString path = engine_paths::configPath(m_dataDir);
    if (!QFile::remove(path) && QFile::exists(path))
        qWarning("cannot remove %s", qPrintable(QDir::toNativeSeparators(path)));
}

QCoro::Task<void> CoreController::_failStart(QProcess *process, QString detail)
{
    QPointer<CoreController> self(this);
    if (process && m_process == process)
        m_process = nullptr;
    if (process)
        co_await _kill(process);
    if (!self)
        co_return;
    _removeConfig();
    _set(CoreStatus::disconnected);
    throw CoreException(QStringLiteral("core_failed"), detail);
}

QCoro::Task<void> CoreController::connect(VpnProfile profile, bool global, bool tun)
{
    QPointer<CoreController> self(this);
    // A disconnect that is running ends first; until then the old engine and proxy are still ours.
    if (m_stopTurn.busy()) {
        co_await m_stopTurn.whenFree();
        if (!self)
            co_return;
    }
    if (m_status == CoreStatus::connecting || m_status == CoreStatus::connected)
        co_return;
    const QString exe = coreExe();
    if (!QFileInfo(exe).isFile())
        throw CoreException(QStringLiteral("core_missing"),
                            QDir::toNativeSeparators(QFileInfo(exe).absoluteFilePath()));

    const quint64 stops = m_stopCount;
    // Another connect may have gone ahead, or a disconnect come in, during a wait below.
    const auto overtaken = [this, stops]() {
        return m_stopCount != stops || m_status == CoreStatus::connecting ||
               m_status == CoreStatus::connected;
    };
    if (tun) {
        const bool elevated = co_await m_system.isElevated();
        if (!self)
            co_return;
        if (!elevated)
            throw CoreException(QStringLiteral("needs_admin"));
        if (overtaken())
            co_return;
    }

    // A proxy that an earlier run or connection could not put back is restored before anything
    // else; while it cannot be, nothing is started and the registry is not touched.
    if (const std::optional<int> leftover = m_proxy.unrestoredPort()) {
        try {
            co_await m_proxy.release();
        } catch (const std::exception &e) {
            if (self)
                _addLog(QStringLiteral("the system proxy could not be restored: ") + errorText(e));
            throw CoreException(QStringLiteral("needs_admin"), QStringLiteral("127.0.0.1:%1").arg(*leftover));
        }
        if (!self || overtaken())
            co_return;
    }

    const quint64 runId = ++m_runId;
    m_lastError.reset();
    m_stoppedUnexpectedly = false;
    m_log.clear();
    m_up = m_down = m_upTotal = m_downTotal = 0;
    _set(CoreStatus::connecting);

    int apiPort = 0;
    int proxyPort = 0;
    QString secret;
    QProcess *process = nullptr;
    std::optional<QString> failure;
    try {
        apiPort = _freePort();
        proxyPort = _freePort();
        // The first socket is closed again, so the system may hand out the same port twice.
        for (int attempt = 0; proxyPort == apiPort && attempt < 8; ++attempt)
            proxyPort = _freePort();
        if (proxyPort == apiPort)
            throw std::runtime_error("no second free local port");
        secret = _randomHex();
        _writeConfig(profile, apiPort, secret, global, proxyPort, tun);
        m_stopping = false;
        process = _startEngine(runId);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (failure) {
        co_await _failStart(process, *failure);
        co_return;
    }
    // The user's proxy settings are read while the engine starts, not after it is ready.
    std::optional<SystemProxyOwner::EarlyRead> early;
    if (!tun)
        early = m_proxy.readAhead();

    // A program that cannot be run shows as a state change without `started`, which the plain
    // wait for `started` would sit out to its limit.
    auto started = std::make_shared<bool>(false);
    QObject::connect(process, &QProcess::started, process, [started]() { *started = true; });
    const QDeadlineTimer startLimit(m_timing.apiStartLimit);
    QPointer<QProcess> guard(process);
    while (guard && guard->state() == QProcess::Starting && !startLimit.hasExpired()) {
        co_await nextStateChange(guard.data(),
                                 std::chrono::milliseconds(qMax<qint64>(1, startLimit.remainingTime())));
    }
    if (!self)
        co_return;
    *started = *started || (guard && guard->state() == QProcess::Running);
    if (m_process != process || m_stopping)
        co_return; // stopped or gone while starting; whoever did it has set the state
    if (!*started) {
        co_await _failStart(
            process,
            QStringLiteral("cannot start %1: %2").arg(QDir::toNativeSeparators(exe), process->errorString()));
        co_return;
    }

    auto stillCurrent = [this, self, process]() { return self && m_process == process && !m_stopping; };
    const bool ready = co_await _waitForApi(apiPort, secret, stillCurrent);
    if (!self)
        co_return;
    if (!ready) {
        // Ended by itself while starting: a rule set it could not fetch gets its own message;
        // the exit handler reports the rest.
        if (!m_stopping && runId == m_runId &&
            std::any_of(m_log.cbegin(), m_log.cend(), engine_version::isRuleSetFailure))
            throw CoreException(QStringLiteral("rule_sets_failed"));
        co_return;
    }
    if (!co_await _checkVersion(apiPort, secret, stillCurrent) || !self)
        co_return;

    if (!tun) {
        const bool proxyOn = co_await _pointSystemProxyAt(proxyPort, process, stillCurrent, std::move(early));
        if (!self || !proxyOn)
            co_return;
    }

    m_startedAt = QDateTime::currentDateTime();
    _set(CoreStatus::connected);
    _watchTraffic(apiPort, secret);
}

QCoro::Task<bool> CoreController::_waitForApi(int apiPort, QString secret, std::function<bool()> stillCurrent)
{
    QPointer<CoreController> self(this);
    const QDeadlineTimer deadline(m_timing.apiStartLimit);
    // This wait's own client: whatever it leaves open goes with it.
    std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager *)> client(
        new QNetworkAccessManager, [](QNetworkAccessManager *c) { c->deleteLater(); });
    client->setProxy(QNetworkProxy::NoProxy);

    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/version").arg(apiPort)));
    request.setRawHeader("authorization", "Bearer " + secret.toUtf8());

    std::chrono::milliseconds pause = std::min(m_timing.apiFirstPoll, m_timing.apiPollInterval);
    while (stillCurrent() && m_status == CoreStatus::connecting) {
        QNetworkReply *reply = client->get(request);
        const bool finished = co_await qCoro(reply).waitForFinished(m_timing.apiTryLimit);
        if (!finished)
            reply->abort();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        if (!self)
            co_return false;
        // The engine may have died, or been stopped, while its answer was on the way.
        if (finished && status == 200)
            co_return stillCurrent() && m_status == CoreStatus::connecting;

        if (deadline.hasExpired()) {
            const QString lines = m_log.join(QLatin1Char('\n'));
            co_await disconnect();
            throw CoreException(QStringLiteral("core_failed"),
                                QStringLiteral("timed out starting\n") + lines);
        }
        co_await QCoro::sleepFor(pause);
        if (!self)
            co_return false;
        pause = std::min(pause + pause / 2, m_timing.apiPollInterval);
    }
    co_return false;
}

QCoro::Task<bool> CoreController::_checkVersion(int apiPort, QString secret,
                                                std::function<bool()> stillCurrent)
{
    QPointer<CoreController> self(this);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/version").arg(apiPort)));
    request.setRawHeader("authorization", "Bearer " + secret.toUtf8());
    QNetworkReply *reply = _http().get(request);
    const bool finished = co_await qCoro(reply).waitForFinished(m_timing.requestLimit);
    if (!finished)
        reply->abort();
    const bool ok = finished && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    const std::optional<QString> version = engine_version::read(ok ? reply->readAll() : QByteArray());
    reply->deleteLater();
    if (!self || !stillCurrent())
        co_return false;
    if (version && engine_version::isSupported(*version))
        co_return true;

    // Stopped before the system proxy is touched; the code carries the version for the message.
    _addLog(QStringLiteral("the engine reports version %1; Tarn VPN needs sing-box %2 or newer")
                .arg(version.value_or(QStringLiteral("(none)")), engine_version::minimum()));
    co_await disconnect();
    throw CoreException(version ? QStringLiteral("core_outdated:") + *version
                                : QStringLiteral("core_unrecognised"));
}

QCoro::Task<void> CoreController::_onExit(QProcess *process, int exitCode)
{
    try {
        if (process != m_process || m_stopping)
            co_return;
        QPointer<CoreController> self(this);
        const quint64 runId = m_runId;
        m_process = nullptr;
        process->deleteLater();

        _stopTraffic();
        std::optional<QString> proxyFailure;
        try {
            co_await m_proxy.release();
        } catch (const std::exception &e) {
            proxyFailure = errorText(e);
        }
        // A disconnect or a new connect that came in meanwhile owns the state now.
        if (!self || runId != m_runId || m_stopping)
            co_return;
        _removeConfig();

        m_stoppedUnexpectedly = m_startedAt.has_value();
        m_startedAt.reset();
        if (m_stoppedUnexpectedly)
            _dropTraffic();
        const QStringList tail = m_log.mid(qMax<qsizetype>(0, m_log.size() - kExitLogLines));
        m_lastError = QStringLiteral("sing-box exited (%1)\n").arg(exitCode) + tail.join(QLatin1Char('\n'));
        if (proxyFailure)
            _addLog(QStringLiteral("the system proxy could not be restored: ") + *proxyFailure);
        _set(CoreStatus::error);
    } catch (...) {
        // Nobody awaits this handler; a failure has nowhere to go.
    }
}

QCoro::Task<void> CoreController::disconnect()
{
    if (m_stopTurn.busy()) {
        // Window and tray, or Quit during a stop: the second caller ends with the first.
        const std::shared_ptr<std::exception_ptr> running = m_stopFailure;
        co_await m_stopTurn.whenFree();
        if (running && *running)
            std::rethrow_exception(*running);
        co_return;
    }
    const AsyncTurn::Holder turn = co_await m_stopTurn.take();
    auto failure = std::make_shared<std::exception_ptr>();
    m_stopFailure = failure;
    ++m_stopCount;
    try {
        co_await _stop();
    } catch (...) {
        *failure = std::current_exception();
    }
    if (*failure)
        std::rethrow_exception(*failure);
}

QCoro::Task<void> CoreController::_stop()
{
    QPointer<CoreController> self(this);
    QProcess *process = m_process;
    // Cleared now rather than at the end, so a readiness wait still running cannot mistake the
    // dying engine for a ready one.
    m_process = nullptr;
    m_stopping = true;
    const quint64 runId = m_runId;

    _stopTraffic();
    std::exception_ptr proxyFailure;
    try {
        // Waits for a change of the proxy under way (a connect setting it, the engine's exit
        // putting it back), then puts back whatever of ours is left.
        co_await m_proxy.release();
    } catch (...) {
        proxyFailure = std::current_exception();
    }
    if (!self)
        co_return;
    // The engine is stopped even when the proxy could not be restored.
    if (process) {
        co_await _kill(process);
        if (!self)
            co_return;
    }
    if (runId == m_runId) {
        if (process)
            _removeConfig();
        m_startedAt.reset();
        m_up = m_down = 0;
        _set(CoreStatus::disconnected);
    }
    if (proxyFailure)
        std::rethrow_exception(proxyFailure);
}

QCoro::Task<bool> CoreController::_pointSystemProxyAt(int proxyPort, QProcess *process,
                                                      std::function<bool()> stillCurrent,
                                                      std::optional<SystemProxyOwner::EarlyRead> early)
{
    QPointer<CoreController> self(this);
    std::optional<SystemProxyOwner::Pointing> pointing;
    std::exception_ptr failure;
    try {
        pointing = co_await m_proxy.pointAt(proxyPort, stillCurrent, std::move(early));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        // The port could not be recorded, or an earlier proxy not put back: nothing was written,
        // and a proxy that a crash could not repair is never switched on.
        if (stillCurrent()) {
            try {
                co_await disconnect();
            } catch (...) {
            }
        }
        std::rethrow_exception(failure);
    }
    if (pointing->on)
        co_return true;
    if (!pointing->setFailure || !stillCurrent())
        co_return false; // stopped on the way; whoever stopped it has set the state

    // The reason goes to the log screen; the error itself names only the address.
    _addLog(QStringLiteral("the system proxy could not be set: ") + *pointing->setFailure);
    m_process = nullptr;
    co_await _kill(process);
    if (!self)
        co_return false;
    _removeConfig();
    _set(CoreStatus::disconnected);
    throw CoreException(QStringLiteral("needs_admin"), QStringLiteral("127.0.0.1:%1").arg(proxyPort));
}
