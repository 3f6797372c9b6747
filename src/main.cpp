// Tarn VPN: claims the single instance, puts the window's first frame on screen, then brings the
// application state up behind it and hands it to the window.
#include "app/process_end.h"
#include "app/program_icon.h"
#include "app/session_end.h"
#include "app/shell.h"
#include "app/start_failure.h"
#include "app/termination_signals.h"
#include "app/tray.h"
#include "app/window_steps.h"
#include "app_state/app_state.h"
#include "app_state/preferences.h"
#include "app_state/single_instance.h"
#include "core/engine_paths.h"
#include "i18n/catalogue.h"
#include "windows/start_with_windows.h"

#include <QGuiApplication>
#include <QLocale>
#include <QSessionManager>
#include <QTimer>

#include <exception>
#include <memory>

namespace {

int run(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("tarn-vpn"));
    // Closing the window hides it; the tray's Quit ends the program.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // A second start only asks the first to show itself, and touches nothing.
    SingleInstance instance(engine_paths::runDataDirectory());
    try {
        if (instance.claim() == SingleInstance::Role::Secondary)
            return 0;
    } catch (const std::exception &e) {
        // Both of the user's possible data folders are taken (planted by another user), or the
        // folder cannot be made: said in a window, since nothing else would show.
        return reportStartFailure(AppState::savedLanguage(Preferences()), QString::fromLocal8Bit(e.what()));
    }

    // The window comes first, in the look the last run saved; the start-up steps (proxy repair,
    // token read, administrator check) and the screens follow once its first frame is shown. Without
    // a login, the administrator check waits for the first screen where it starts a process.
    auto prefs = std::make_shared<Preferences>();
    auto shell = std::make_unique<Shell>(Shell::Options{});
    if (!shell->load({AppState::savedThemeMode(*prefs), AppState::savedAccent(*prefs)}))
        return 1;
    Shell *s = shell.get();
    QObject::connect(&instance, &SingleInstance::showRequested, s, &Shell::showWindow);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, s, [s](QSessionManager &) { s->quit(); });
    onTerminationSignal(s, [s]() { s->quit(); });
    // Windows: the end of the session waits for the way out, which puts the user's proxy back.
    SessionEndGuard sessionEnd({[s]() -> QWindow * { return s->window(); },
                                [prefs]() {
                                    const QString lang = i18n::resolveLanguage(
                                        prefs->text(Preferences::kLang).value_or(QString()),
                                        QLocale::system().name());
                                    return i18n::tr(lang, QStringLiteral("quit_restoring_proxy"));
                                },
                                [s]() { s->quitToEnd(); }});
    app.installNativeEventFilter(&sessionEnd);

    // Set once the screens are up: reading it loads every image format plugin.
    QObject::connect(
        s, &Shell::screensShown, &app, []() { QGuiApplication::setWindowIcon(programIcon()); },
        Qt::SingleShotConnection);

    std::unique_ptr<AppState> state;
    auto startUp = [&]() -> QCoro::Task<void> {
        try {
            AppState::Environment environment;
            environment.prefs = prefs;
            environment.processesAfterScreen = true;
            // Made before the wait: GCC 12 may destroy temporaries of an awaited expression twice.
            QCoro::Task<std::unique_ptr<AppState>> creating = AppState::create(environment);
            state = co_await std::move(creating);
        } catch (const std::exception &e) {
            QCoreApplication::exit(
                reportStartFailure(AppState::savedLanguage(*prefs), QString::fromLocal8Bit(e.what())));
            co_return;
        }
        s->attach(state.get());
    };
    const auto begin = [&startUp, s]() {
        s->compileScreens();
        startUp();
    };
    // Started by Windows at log-on: only the tray shows, unless there is none to come back from.
    const bool inTray = QGuiApplication::arguments().contains(QLatin1String(start_with_windows::kArgument)) &&
                        Tray::desktopHasTray();
    if (inTray) {
        QTimer::singleShot(0, s, begin);
    } else {
        s->start();
        window_steps::afterFirstFrame(s->window(), begin);
    }

    const int code = QGuiApplication::exec();
    app.removeNativeEventFilter(&sessionEnd);
    shell.reset();
    state.reset();
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    return endProcess(run(argc, argv));
}
