#include "screenshot_run.h"

#include "app/shell.h"
#include "app_state/app_state.h"
#include "app_state/preferences.h"
#include "dev_backend_process.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QQuickItem>
#include <QQuickWindow>

#include <stdexcept>

using namespace std::chrono_literals;

QCoro::Task<void> ScreenshotRun::until(std::function<bool()> done, const char *what,
                                       std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count())
            throw std::runtime_error(std::string("timed out waiting for ") + what);
        co_await QCoro::sleepFor(50ms);
    }
}

QCoro::Task<void> ScreenshotRun::settle(std::chrono::milliseconds time)
{
    co_await QCoro::sleepFor(time);
}

// Tasks are made before they are awaited: GCC 12 may destroy the temporaries of an awaited
// expression twice.

QCoro::Task<void> ScreenshotRun::signUp()
{
    auto registering = state.login(email, password, true);
    const QString outcome = co_await std::move(registering);
    if (!outcome.isEmpty() && outcome != u"email_not_verified")
        throw std::runtime_error("sign-up refused: " + outcome.toStdString());
    auto asking = backend.codeFor(email);
    const std::optional<QString> code = co_await std::move(asking);
    if (!code)
        throw std::runtime_error("no e-mail code for the new account");
    auto verifying = state.verifyCode(*code);
    const QString verified = co_await std::move(verifying);
    if (!verified.isEmpty())
        throw std::runtime_error("the e-mail code was refused: " + verified.toStdString());
    auto ready = until([this]() { return state.user().has_value() && !state.servers().isEmpty(); },
                       "the account and its servers");
    co_await std::move(ready);
}

QCoro::Task<void> ScreenshotRun::connect()
{
    const QString failure = co_await state.toggleConnect();
    if (!failure.isEmpty())
        throw std::runtime_error("connecting failed: " + failure.toStdString());
    auto up = until([this]() { return state.core()->status() == CoreStatus::connected; }, "the tunnel");
    co_await std::move(up);
    startTraffic();
}

QCoro::Task<void> ScreenshotRun::disconnect()
{
    stopTraffic();
    // From the error state a toggle would connect again; a reconnect under way shows as connecting.
    const CoreStatus status = state.shownStatus();
    if (status == CoreStatus::connected || status == CoreStatus::connecting)
        co_await state.toggleConnect();
}

void ScreenshotRun::startTraffic()
{
    // The controller records the port the system proxy points at; that is the engine's local proxy.
    const std::optional<int> port = prefs->integer(Preferences::kProxyPort);
    if (!port || trafficRunning)
        return;
    trafficRunning = true;
    traffic.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(*port)));
    [](ScreenshotRun *self, QString base) -> QCoro::Task<void> {
        while (self->trafficRunning) {
            QNetworkReply *reply = self->traffic.get(QNetworkRequest(QUrl(base + QStringLiteral("/guide"))));
            auto fetched = qCoro(reply).waitForFinished(5s);
            co_await std::move(fetched);
            reply->deleteLater();
            co_await QCoro::sleepFor(150ms);
        }
    }(this, backend.base());
}

void ScreenshotRun::stopTraffic()
{
    trafficRunning = false;
}

QQuickItem *ScreenshotRun::find(const QString &objectName) const
{
    return window.contentItem()->findChild<QQuickItem *>(objectName);
}
