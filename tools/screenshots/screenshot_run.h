#pragma once

#include <QCoro/QCoroTask>

#include <QNetworkAccessManager>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class AppState;
class Preferences;
class DevBackendProcess;
class QQuickItem;
class QQuickWindow;
class Shell;
class TarnVpnApp;

// What a screenshot state works with: the real application state and root window, driven against
// the development backend, the engine stand-in and the Windows stand-ins.
struct ScreenshotRun
{
    ScreenshotRun(DevBackendProcess &backend, AppState &state, Shell &shell, TarnVpnApp &app,
                  QQuickWindow &window, std::shared_ptr<Preferences> prefs)
        : backend(backend)
        , state(state)
        , shell(shell)
        , app(app)
        , window(window)
        , prefs(std::move(prefs))
    {}

    DevBackendProcess &backend;
    AppState &state;
    Shell &shell;
    TarnVpnApp &app;
    QQuickWindow &window;
    std::shared_ptr<Preferences> prefs;
    QString email = QStringLiteral("mei@example.cn");
    QString password = QStringLiteral("correct horse 8");

    // Waits until `done` holds, checking every few milliseconds; throws after `limit`.
    QCoro::Task<void> until(std::function<bool()> done, const char *what,
                            std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Lets fades and animations finish.
    QCoro::Task<void> settle(std::chrono::milliseconds time = std::chrono::milliseconds(400));

    // A new account through the e-mail code, on its free trial.
    QCoro::Task<void> signUp();
    // Connects and waits for the tunnel; then keeps traffic flowing through the engine's local proxy.
    QCoro::Task<void> connect();
    QCoro::Task<void> disconnect();
    void startTraffic();
    void stopTraffic();

    // The item with this objectName in the window, or null.
    QQuickItem *find(const QString &objectName) const;

    QNetworkAccessManager traffic;
    bool trafficRunning = false;
};

// One row of the screenshot table: a name (the file name's first part), the window size, and how to
// get from the state before it to this one. Rows run in order, each after the one before.
struct ScreenshotState
{
    QString name;
    std::function<QCoro::Task<void>(ScreenshotRun &)> enter;
    QSize size{1000, 700};
};

// Every screen and state the screenshots show, in the order they are reached.
const QList<ScreenshotState> &screenshotStates();
