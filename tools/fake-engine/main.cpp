// Stands in for the sing-box engine where the real one cannot run: takes the same command line
// and configuration, decodes it as strictly, starts in the same order, serves the same control
// API, and runs a real local proxy that dials directly. Environment switches make it misbehave
// for tests:
//   FAKE_ENGINE_LINES          lines (separated by newlines) printed at start instead of the usual ones
//   FAKE_ENGINE_EXIT_CODE      exit with this code ...
//   FAKE_ENGINE_EXIT_AFTER_MS  ... after this many milliseconds (0 when unset)
//   FAKE_ENGINE_EXIT_AFTER_TRAFFIC_MS  ... or this many milliseconds after the first traffic stream opened
//   FAKE_ENGINE_API            "never" (take connections, never answer) or a delay in ms before answering
//   FAKE_ENGINE_TRAFFIC        "garbage": a line that is not JSON before every traffic sample
//   FAKE_ENGINE_TRAFFIC_LINES  lines sent as they are by every traffic stream instead of measured samples
//   FAKE_ENGINE_TRAFFIC_MS     the traffic sample period (1000 when unset)
//   FAKE_ENGINE_DIRECT         "any" lets the proxy dial beyond the loopback address
//   FAKE_ENGINE_SYNTHETIC_CONNECTIONS  N: `/connections` also lists N connections without sockets
//   FAKE_ENGINE_RULESET_DELAY_MS  how long fetching the remote rule sets takes at start (0 when unset)
//   FAKE_ENGINE_RULESET_FAIL   any value: fetching the rule sets fails, which ends the engine
//   FAKE_ENGINE_UDP_BLOCKED    any value: UDP to the servers is blocked, so Hysteria2 outbounds reach nothing
//   FAKE_ENGINE_PROBE_MS       how long the url-test groups' first probe takes once started (0, or
//                              15000 when a member cannot be reached: the engine's dial time-out)
//   FAKE_ENGINE_VERSION        the version `/version` reports (1.13.2 when unset)
//   FAKE_ENGINE_DROP_FILE      a path: the engine ends (exit 1) once a file appears there (drop_switch.h)
#include "connection_registry.h"
#include "control_api.h"
#include "drop_switch.h"
#include "engine_config.h"
#include "engine_log.h"
#include "mixed_proxy.h"
#include "outbounds.h"
#include "rule_sets.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <optional>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

QStringList envLines(const char *name)
{
    const QString text = qEnvironmentVariable(name);
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QString hostAddress(const QString &host)
{
    return host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : host;
}

struct CommandLine
{
    QString config = QStringLiteral("config.json");
    QString directory;
    bool colour = true;
};

// `run` with -c/--config, -D/--directory and --disable-color in any order, as the engine's
// command parser takes them ("-c x", "--config x" or "--config=x").
std::optional<CommandLine> readCommandLine(const QStringList &args, QString *error)
{
    CommandLine line;
    bool run = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString flag = args.at(i);
        std::optional<QString> inlineValue;
        if (const qsizetype eq = flag.indexOf(QLatin1Char('='));
            flag.startsWith(QLatin1String("--")) && eq > 0) {
            inlineValue = flag.mid(eq + 1);
            flag = flag.left(eq);
        }
        const auto value = [&]() -> std::optional<QString> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 < args.size())
                return args.at(++i);
            *error = QStringLiteral("flag needs an argument: ") + flag;
            return std::nullopt;
        };
        if (flag == QLatin1String("run") && !run) {
            run = true;
        } else if (flag == QLatin1String("-c") || flag == QLatin1String("--config")) {
            const auto v = value();
            if (!v)
                return std::nullopt;
            line.config = *v;
        } else if (flag == QLatin1String("-D") || flag == QLatin1String("--directory")) {
            const auto v = value();
            if (!v)
                return std::nullopt;
            line.directory = *v;
        } else if (flag == QLatin1String("--disable-color") && !inlineValue) {
            line.colour = false;
        } else {
            *error = (flag.startsWith(QLatin1Char('-')) ? QStringLiteral("unknown flag: ")
                                                        : QStringLiteral("unknown command: ")) +
                     flag;
            return std::nullopt;
        }
    }
    if (!run) {
        *error = QStringLiteral("usage: sing-box run [-c <config.json>] [-D <directory>] [--disable-color]");
        return std::nullopt;
    }
    return line;
}

// Ended at once rather than unwound: what lives on main's stack would go before the objects that
// point at it.
[[noreturn]] void quitNow()
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(0);
}

#ifdef Q_OS_WIN
// Ctrl+C, Ctrl+Break and a closed console end the engine cleanly with code 0, as Go delivers them
// to its run command as an interrupt. The handler runs on a thread of its own: the quit is posted
// to the event loop.
QCoreApplication *g_app = nullptr;

BOOL WINAPI onConsoleEvent(DWORD)
{
    QMetaObject::invokeMethod(
        g_app, []() { quitNow(); }, Qt::QueuedConnection);
    return TRUE;
}

void quitOnSignals(QCoreApplication &app)
{
    g_app = &app;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}
#else
// SIGTERM and SIGINT end the engine cleanly with code 0, as its run command closes every
// service and returns (cmd/sing-box/cmd_run.go). The handler only writes a byte; the event loop
// reads it.
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

void quitOnSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, []() { quitNow(); });
    for (const int signal : {SIGTERM, SIGINT})
        std::signal(signal, onSignal);
}
#endif

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    quitOnSignals(app);
    QElapsedTimer uptime;
    uptime.start();

    QString usage;
    const std::optional<CommandLine> line = readCommandLine(app.arguments().mid(1), &usage);
    if (!line) {
        engine_log::raw(QStringLiteral("Error: ") + usage);
        return 1;
    }
    engine_log::start(line->colour);
    // The engine makes its working folder when it is missing and works inside it, so relative
    // paths (the configuration's, the cache file) are read there.
    if (!line->directory.isEmpty() &&
        (!QDir().mkpath(line->directory) || !QDir::setCurrent(line->directory))) {
        engine_log::fatal(QStringLiteral("chdir ") + line->directory +
                          QStringLiteral(": no such file or directory"));
        return 1;
    }

    const int exitCode = envInt("FAKE_ENGINE_EXIT_CODE", 1);
    const auto exitLater = [&app, exitCode](int ms) {
        QTimer::singleShot(ms, &app, [exitCode]() {
            std::fflush(stdout);
            std::fflush(stderr);
            std::exit(exitCode);
        });
    };
    const bool exitsAfterTraffic = qEnvironmentVariableIsSet("FAKE_ENGINE_EXIT_AFTER_TRAFFIC_MS");
    if (qEnvironmentVariableIsSet("FAKE_ENGINE_EXIT_CODE") && !exitsAfterTraffic)
        exitLater(envInt("FAKE_ENGINE_EXIT_AFTER_MS", 0));

    QString decodeProblem;
    QString startProblem;
    const EngineConfig config = EngineConfig::load(line->config, &decodeProblem, &startProblem);
    if (!decodeProblem.isEmpty()) {
        engine_log::fatal(QStringLiteral("decode config at ") + line->config + QStringLiteral(": ") +
                          decodeProblem);
        return 1;
    }
    if (!startProblem.isEmpty()) {
        engine_log::fatal(QStringLiteral("create service: ") + startProblem);
        return 1;
    }
    engine_log::configure(config.logLevel, config.logTimestamp, config.logDisabled);

    const bool scripted = qEnvironmentVariableIsSet("FAKE_ENGINE_LINES");
    for (const QString &text : envLines("FAKE_ENGINE_LINES"))
        engine_log::raw(text);

    QSet<QString> unreachable;
    if (qEnvironmentVariableIsSet("FAKE_ENGINE_UDP_BLOCKED"))
        unreachable.insert(QStringLiteral("hysteria2"));
    Outbounds outbounds(config.outboundTypes, config.groups, unreachable);
    ConnectionRegistry registry([&outbounds, &config]() { return outbounds.chain(config.finalOutbound); });
    registry.addSynthetic(qMax(0, envInt("FAKE_ENGINE_SYNTHETIC_CONNECTIONS", 0)));
    TrafficStream::Script traffic;
    traffic.periodMs = qMax(1, envInt("FAKE_ENGINE_TRAFFIC_MS", 1000));
    if (qEnvironmentVariableIsSet("FAKE_ENGINE_TRAFFIC_LINES"))
        traffic.lines = envLines("FAKE_ENGINE_TRAFFIC_LINES");
    traffic.garbage = qEnvironmentVariable("FAKE_ENGINE_TRAFFIC") == QLatin1String("garbage");
    const QString version = qEnvironmentVariable("FAKE_ENGINE_VERSION", QStringLiteral("1.13.2"));
    auto *api = new ControlApi(config.secret, version, &registry, traffic, &app);
    api->setOutbounds(&outbounds);
    if (exitsAfterTraffic) {
        // Timed from the connection being up, not from the start, which a loaded machine may stretch.
        QObject::connect(
            api, &ControlApi::trafficStreamOpened, &app,
            [exitLater]() { exitLater(envInt("FAKE_ENGINE_EXIT_AFTER_TRAFFIC_MS", 0)); },
            Qt::SingleShotConnection);
    }

    // After the rule sets: the inbounds, then the control API, as the engine starts its services.
    const auto startServices = [&, api]() {
        if (config.mixedListen) {
            auto *proxy =
                new MixedProxy(&registry, config.mixedTag,
                               qEnvironmentVariable("FAKE_ENGINE_DIRECT") == QLatin1String("any"), &app);
            if (!proxy->listen(hostAddress(*config.mixedListen), config.mixedPort)) {
                engine_log::fatal(
                    QStringLiteral("start service: start inbound/mixed[%1]: listen tcp %2:%3: %4")
                        .arg(config.mixedTag, *config.mixedListen)
                        .arg(config.mixedPort)
                        .arg(proxy->errorString()));
                std::exit(1);
            }
            if (!scripted)
                engine_log::info(QStringLiteral("inbound/mixed[%1]: tcp server started at %2:%3")
                                     .arg(config.mixedTag, *config.mixedListen)
                                     .arg(config.mixedPort));
        }
        if (config.tunTag && !scripted)
            engine_log::info(QStringLiteral("inbound/tun[%1]: started (stand-in: no interface is created)")
                                 .arg(*config.tunTag));

        const QString apiHost = hostAddress(config.controllerHost);
        const QString apiMode = qEnvironmentVariable("FAKE_ENGINE_API");
        auto startApi = [&, api, apiHost]() {
            if (!api->listen(apiHost, config.controllerPort)) {
                engine_log::fatal(
                    QStringLiteral("start service: start clash-server: listen tcp %1:%2: address unusable")
                        .arg(config.controllerHost)
                        .arg(config.controllerPort));
                std::exit(1);
            }
            if (!scripted) {
                engine_log::info(QStringLiteral("clash-api: restful api listening at %1:%2")
                                     .arg(config.controllerHost)
                                     .arg(config.controllerPort));
                engine_log::info(
                    QStringLiteral("sing-box started (%1s)").arg(double(uptime.elapsed()) / 1000, 0, 'f', 2));
            }
            // The groups' first probe starts with the engine, not before.
            const int probeMs =
                envInt("FAKE_ENGINE_PROBE_MS", outbounds.anyGroupMemberUnreachable() ? 15000 : 0);
            QTimer::singleShot(qMax(0, probeMs), &app, [&outbounds]() { outbounds.probe(); });
        };
        if (apiMode == QLatin1String("never")) {
            if (!api->listenSilently(apiHost, config.controllerPort)) {
                engine_log::fatal(QStringLiteral("start service: start clash-server: address unusable"));
                std::exit(1);
            }
        } else if (!apiMode.isEmpty()) {
            QTimer::singleShot(apiMode.toInt(), &app, startApi);
        } else {
            startApi();
        }
    };

    // Outbounds start before the rule sets are fetched; a group that cannot start ends it here.
    if (!config.startFailure.isEmpty()) {
        engine_log::fatal(QStringLiteral("start service: ") + config.startFailure);
        return 1;
    }
    // Remote rule sets come first: fetched through their download outbound unless the cache
    // file holds them; one that cannot be fetched ends the engine.
    if (config.remoteRuleSets.isEmpty() || rule_sets::cached(config)) {
        startServices();
    } else {
        QTimer::singleShot(qMax(0, envInt("FAKE_ENGINE_RULESET_DELAY_MS", 0)), &app,
                           [&config, &outbounds, startServices]() {
                               const QString failure = rule_sets::startFailure(
                                   config, outbounds, qEnvironmentVariableIsSet("FAKE_ENGINE_RULESET_FAIL"));
                               if (!failure.isEmpty()) {
                                   engine_log::fatal(QStringLiteral("start service: ") + failure);
                                   std::exit(1);
                               }
                               rule_sets::storeInCache(config);
                               startServices();
                           });
    }

    drop_switch::install(&app);
    return app.exec();
}
