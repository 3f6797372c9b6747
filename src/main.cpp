// Tarn VPN: claims the single instance, brings the application state up, then the window.
#include "app/shell.h"
#include "app/termination_signals.h"
#include "app_state/app_state.h"
#include "app_state/single_instance.h"
#include "core/engine_paths.h"

#include <QApplication>
#include <QIcon>
#include <QSessionManager>
#include <QTimer>

#include <exception>
#include <memory>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tarn-vpn"));
    // Closing the window hides it; the tray's Quit ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // A second start only asks the first to show itself, and touches nothing.
    SingleInstance instance(engine_paths::dataDirectory());
    try {
        if (instance.claim() == SingleInstance::Role::Secondary)
            return 0;
    } catch (const std::exception &e) {
        qCritical("Tarn VPN cannot start: %s", e.what());
        return 1;
    }

    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icon.png")));

    std::unique_ptr<AppState> state;
    std::unique_ptr<Shell> shell;
    auto startUp = [&]() -> QCoro::Task<void> {
        try {
            // Made before the wait: GCC 12 may destroy temporaries of an awaited expression twice.
            QCoro::Task<std::unique_ptr<AppState>> creating = AppState::create();
            state = co_await std::move(creating);
        } catch (const std::exception &e) {
            qCritical("Tarn VPN could not start: %s", e.what());
            QCoreApplication::exit(1);
            co_return;
        }
        shell = std::make_unique<Shell>(state.get(), Shell::Options{});
        if (!shell->load()) {
            QCoreApplication::exit(1);
            co_return;
        }
        Shell *s = shell.get();
        QObject::connect(&instance, &SingleInstance::showRequested, s, &Shell::showWindow);
        QObject::connect(&app, &QGuiApplication::commitDataRequest, s, [s](QSessionManager &) { s->quit(); });
        onTerminationSignal(s, [s]() { s->quit(); });
        s->start();
    };
    QTimer::singleShot(0, &app, [&startUp]() { startUp(); });

    const int code = QApplication::exec();
    shell.reset();
    state.reset();
    return code;
}
