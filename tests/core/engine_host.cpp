// A client that connects in "Whole PC" mode through the engine stand-in, prints the engine's
// process id and then waits to be killed; the controller test kills it and watches the engine.
#include "core/core_controller.h"
#include "core/engine_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 3) {
        std::fprintf(stderr, "usage: engine_host <engine> <data folder>\n");
        return 2;
    }
    CoreController::Options options;
    options.coreExe = app.arguments().at(1);
    options.system.isElevated = []() -> QCoro::Task<bool> { co_return true; };
    CoreController core([](std::optional<int>) -> QCoro::Task<void> { co_return; }, app.arguments().at(2),
                        options);

    VpnProfile profile;
    profile.name = QStringLiteral("Host");
    profile.server = QStringLiteral("127.0.0.1");
    profile.port = 443;
    profile.uuid = QStringLiteral("11111111-2222-3333-4444-555555555555");
    profile.sni = QStringLiteral("www.example.com");
    profile.publicKey = QStringLiteral("public-key");
    profile.shortId = QStringLiteral("ab12");

    QObject::connect(&core, &CoreController::changed, &app, [&core]() {
        if (core.status() != CoreStatus::connected)
            return;
        if (const auto *engine = core.findChild<QProcess *>()) {
            std::printf("%lld\n", static_cast<long long>(engine->processId()));
            std::fflush(stdout);
        }
    });
    [](CoreController &c, VpnProfile p) -> QCoro::Task<void> {
        try {
            co_await c.connect(std::move(p), false, true);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            QCoreApplication::exit(1);
        }
    }(core, profile);
    return app.exec();
}
