// A client that connects in "Whole PC" mode through the engine stand-in, prints the engine's
// process id and then waits to be killed; the controller test kills it and watches the engine.
#include "controller_fixture.h"
#include "core/core_controller.h"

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

    const VpnProfile profile = controller_fixture::testProfile();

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
