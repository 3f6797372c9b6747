// The table of screenshot states. To add one, add a row where its state is reached: a name, a step
// that gets there from the row before (through AppState, App and the development backend), and a
// window size when it is not the usual one. Make each task before awaiting it (GCC 12 may destroy
// the temporaries of an awaited expression twice).
#include "screenshot_run.h"

#include "app/shell.h"
#include "app/tarn_vpn_app.h"
#include "app_state/app_state.h"
#include "dev_backend_process.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <stdexcept>

namespace {

QCoro::Task<void> nothing(ScreenshotRun &)
{
    co_return;
}

QCoro::Task<void> goTo(ScreenshotRun &run, int tab)
{
    run.app.go(tab);
    co_return;
}

// A popup declared in an item is that item's child object; items are found through their visual tree.
QObject *findPopup(QQuickItem *item, const QString &objectName)
{
    if (QObject *popup = item->findChild<QObject *>(objectName, Qt::FindDirectChildrenOnly))
        return popup;
    for (QQuickItem *child : item->childItems()) {
        if (QObject *popup = findPopup(child, objectName))
            return popup;
    }
    return nullptr;
}

QQuickItem *findItem(QQuickItem *item, const QString &objectName)
{
    if (item->objectName() == objectName)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

// Opens or closes the list of the language drop-down.
void languageList(ScreenshotRun &run, const char *action)
{
    QQuickItem *picker = findItem(run.window.contentItem(), QStringLiteral("languagePicker"));
    QObject *list = picker ? picker->property("popup").value<QObject *>() : nullptr;
    if (!list || !QMetaObject::invokeMethod(list, action))
        throw std::runtime_error("no language drop-down");
}

// Clicks a control of the screen shown, found by its objectName.
void click(ScreenshotRun &run, const char *objectName)
{
    QQuickItem *control = findItem(run.window.contentItem(), QString::fromLatin1(objectName));
    if (!control || !QMetaObject::invokeMethod(control, "clicked"))
        throw std::runtime_error(std::string("no control ") + objectName);
}

// Opens or closes a dialog of the screen shown, found by its objectName.
void popup(ScreenshotRun &run, const char *objectName, const char *action)
{
    QObject *dialog = findPopup(run.window.contentItem(), QString::fromLatin1(objectName));
    if (!dialog || !QMetaObject::invokeMethod(dialog, action))
        throw std::runtime_error(std::string("no dialog ") + objectName);
}

} // namespace

const QList<ScreenshotState> &screenshotStates()
{
    static const QList<ScreenshotState> states = {
        {QStringLiteral("welcome"), nothing},
        {QStringLiteral("welcome-tall"), nothing, QSize(1000, 900)}, // down to the feature chips
        {QStringLiteral("welcome-languages"),
         [](ScreenshotRun &run) -> QCoro::Task<void> {
             // The menu is made when its button is first clicked.
             click(run, "welcomeLanguage");
             co_await run.settle();
         }},
        {QStringLiteral("welcome-code"),
         [](ScreenshotRun &run) -> QCoro::Task<void> {
             popup(run, "welcomeLanguageMenu", "close");
             auto registering = run.state.login(QStringLiteral("new@example.cn"), run.password, true);
             const QString outcome = co_await std::move(registering);
             if (outcome != u"email_not_verified")
                 throw std::runtime_error("no e-mail code step: " + outcome.toStdString());
         }},
        {QStringLiteral("welcome-code-error"),
         [](ScreenshotRun &run) -> QCoro::Task<void> {
             // A wrong code: the error shows below the step, scrolled into view.
             auto verifying = run.state.verifyCode(QStringLiteral("000000"));
             co_await std::move(verifying);
             co_await run.settle();
         }},
        {QStringLiteral("home"),
         [](ScreenshotRun &run) -> QCoro::Task<void> {
             co_await run.signUp();
             run.app.go(0);
         }},
        {QStringLiteral("home-narrow"), nothing, QSize(420, 900)}, // one column of tiles
        {QStringLiteral("home-connected"),
         [](ScreenshotRun &run) -> QCoro::Task<void> {
             // Live connections for the connections screen, without opening real sockets.
             qputenv("FAKE_ENGINE_SYNTHETIC_CONNECTIONS", "12");
             co_await run.connect();
             // A few traffic samples for the chart.
             co_await run.settle(std::chrono::seconds(6));
         },
         QSize(1000, 1180)}, // the whole dashboard
        {QStringLiteral("connections"),
         [](ScreenshotRun &run) -> QCoro::Task<void> {
             run.app.go(1);
             co_await run.settle(std::chrono::milliseconds(1500)); // the first poll
         }},
        {QStringLiteral("logs"), [](ScreenshotRun &run) { return goTo(run, 2); }},
        {QStringLiteral("account"), [](ScreenshotRun &run) { return goTo(run, 3); }},
        {QStringLiteral("account-redeem-error"),
         [](ScreenshotRun &run) -> QCoro::Task<void> {
             auto redeeming = run.state.redeem(QStringLiteral("NOT-A-CODE"));
             co_await std::move(redeeming);
             co_await run.settle();
         }},
        {QStringLiteral("account-delete"),
         [](ScreenshotRun &run) -> QCoro::Task<void> {
             run.state.dismissError();
             popup(run, "deleteDialog", "open");
             co_await run.settle();
         }},
        {QStringLiteral("account-delete-error"),
         [](ScreenshotRun &run) -> QCoro::Task<void> {
             auto deleting = run.state.deleteAccount(QStringLiteral("not the password"));
             co_await std::move(deleting);
             co_await run.settle();
         }},
        {QStringLiteral("settings"),
         [](ScreenshotRun &run) -> QCoro::Task<void> {
             popup(run, "deleteDialog", "close");
             run.app.go(4);
             co_return;
         }},
        {QStringLiteral("settings-languages"),
         [](ScreenshotRun &run) -> QCoro::Task<void> {
             languageList(run, "open");
             co_await run.settle();
         }},
        {QStringLiteral("settings-narrow"),
         [](ScreenshotRun &run) -> QCoro::Task<void> {
             languageList(run, "close");
             co_return;
         },
         QSize(420, 760)},
        {QStringLiteral("home-reconnecting"),
         [](ScreenshotRun &run) -> QCoro::Task<void> {
             // The engine ends by itself a moment after its traffic started, and every engine after
             // it ends at once: the reconnect keeps trying.
             co_await run.disconnect();
             qputenv("FAKE_ENGINE_EXIT_AFTER_TRAFFIC_MS", "2500");
             co_await run.connect();
             qunsetenv("FAKE_ENGINE_EXIT_AFTER_TRAFFIC_MS");
             auto dropped = run.until([&run]() { return run.state.reconnectAttempt() > 0; }, "the reconnect");
             co_await std::move(dropped);
             qputenv("FAKE_ENGINE_EXIT_CODE", "1");
             run.app.go(0);
         },
         QSize(1000, 1180)},
        {QStringLiteral("home-stopped"),
         [](ScreenshotRun &run) -> QCoro::Task<void> {
             // The same lost connection with the reconnect turned off.
             co_await run.disconnect();
             qunsetenv("FAKE_ENGINE_EXIT_CODE");
             run.state.setAutoReconnect(false);
             qputenv("FAKE_ENGINE_EXIT_AFTER_TRAFFIC_MS", "2500");
             co_await run.connect();
             qunsetenv("FAKE_ENGINE_EXIT_AFTER_TRAFFIC_MS");
             auto stopped =
                 run.until([&run]() { return run.state.stoppedUnexpectedly(); }, "the engine's stop");
             co_await std::move(stopped);
             run.state.setAutoReconnect(true);
             run.app.go(0);
         },
         QSize(1000, 1180)},
        {QStringLiteral("plans"),
         [](ScreenshotRun &run) -> QCoro::Task<void> {
             run.app.upgrade();
             co_await run.state.loadPlans();
         }},
        {QStringLiteral("plans-tall"), nothing, QSize(1000, 1300)},
        {QStringLiteral("payment"),
         [](ScreenshotRun &run) -> QCoro::Task<void> {
             auto ordering = run.state.startOrder(QStringLiteral("month"), QStringLiteral("alipay"));
             const QString failure = co_await std::move(ordering);
             if (!failure.isEmpty())
                 throw std::runtime_error("the order was refused: " + failure.toStdString());
         }},
        {QStringLiteral("payment-waiting"),
         [](ScreenshotRun &run) -> QCoro::Task<void> {
             const QString failure = co_await run.state.claimOrder();
             if (!failure.isEmpty())
                 throw std::runtime_error("the claim was refused: " + failure.toStdString());
         },
         QSize(1000, 1200)},
        {QStringLiteral("success"),
         [](ScreenshotRun &run) -> QCoro::Task<void> {
             if (!co_await run.backend.payOrder(run.state.order()->id))
                 throw std::runtime_error("the order could not be marked paid");
             auto paid = run.until([&run]() { return run.state.order() && run.state.order()->paid(); },
                                   "the paid order");
             co_await std::move(paid);
         }},
        {QStringLiteral("paywall-expired"),
         [](ScreenshotRun &run) -> QCoro::Task<void> {
             run.state.cancelOrderView();
             run.app.closePlans();
             co_await run.disconnect();
             auto expiring = run.backend.expireAccount(run.email);
             if (!co_await std::move(expiring))
                 throw std::runtime_error("the account could not be expired");
             co_await run.state.refreshAccount();
             auto expired = run.until([&run]() { return run.state.needsPayment(); }, "the expired account");
             co_await std::move(expired);
         }},
        {QStringLiteral("welcome-deleted"),
         [](ScreenshotRun &run) -> QCoro::Task<void> {
             auto deleting = run.state.deleteAccount(run.password);
             const QString failure = co_await std::move(deleting);
             if (!failure.isEmpty())
                 throw std::runtime_error("the account could not be deleted: " + failure.toStdString());
         }},
    };
    return states;
}
