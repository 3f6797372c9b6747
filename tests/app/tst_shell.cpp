// The root window over a real application state, offscreen: the screens follow the account and
// the run's flags, right to left for Arabic only, rail or bottom bar by width, the settings
// screen's backend field, and closing the window where there is no tray.
#include "shell_fixture.h"

#include "app/start_failure.h"
#include "dev_backend_process.h"
#include "i18n/catalogue.h"
#include "ui/brand.h"

#include <QQuickItem>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>

using test_support::run;

namespace {

const QStringList kExampleBackend{QStringLiteral("https://api.example.test")};

QString textOf(QQuickItem *item)
{
    return item ? item->property("text").toString() : QString();
}

} // namespace

class TestShell : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void startViewBeforeTheState();
    void rightToLeft_data();
    void rightToLeft();
    void languageMenuFilledWhenOpen();
    void loadedWhenFirstNeeded();
    void welcomeChipsInCentredLines_data();
    void welcomeChipsInCentredLines();
    void navigationByWidth_data();
    void navigationByWidth();
    void backendField_data();
    void backendField();
    void restartAsAdministrator_data();
    void restartAsAdministrator();
    void keychainNotice();
    void failedRepairStaysInSight();
    void startFailureIsShownInAWindow();
    void gatesFollowTheAccount();
    void closingWithoutTrayQuitsAfterDisconnecting();

private:
    std::unique_ptr<DevBackendProcess> m_backend;
};

void TestShell::initTestCase()
{
    run(TarnApi::detectDeviceName([] { return QStringLiteral("test-pc"); }));
}

void TestShell::init()
{
    // A broken binding or a missing type in the screens is a failure, not a line in the log.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^qrc:/")));
}

void TestShell::startViewBeforeTheState()
{
    ShellFixture f;
    f.shell = std::make_unique<Shell>(f.shellOptions());
    QVERIFY(f.shell->load({QStringLiteral("dark"), 3}));
    f.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window()));

    // The start view alone, in the look the last run saved; nothing of the state is needed yet.
    QVERIFY(!f.app());
    QVERIFY(!f.shell->screensReady());
    // Colours change over a short animation.
    QTRY_COMPARE(f.window()->color(), Brand::theme(QStringLiteral("dark"), Brand::accentColor(3))
                                          .value(QStringLiteral("surface"))
                                          .value<QColor>());

    f.makeState(QStringLiteral("en"), kExampleBackend);
    f.shell->attach(f.state.get());
    QVERIFY(f.screensShown());
    QCOMPARE(f.app()->screen(), QStringLiteral("welcome"));
    QVERIFY(f.find(QStringLiteral("welcomeLanguage")));
    // The state's own look takes over: no theme was saved, so the system's (light here).
    QTRY_COMPARE(f.window()->color(), Brand::theme(QStringLiteral("light"), Brand::accentColor(0))
                                          .value(QStringLiteral("surface"))
                                          .value<QColor>());

    // Quitting before any state exists has nothing to stop.
    ShellFixture early;
    early.shell = std::make_unique<Shell>(early.shellOptions());
    QVERIFY(early.shell->load());
    early.shell->quit();
    QCOMPARE(early.exits, QList<int>{0});
}

void TestShell::rightToLeft_data()
{
    QTest::addColumn<QString>("lang");
    for (const i18n::Language &language : i18n::languageNames())
        QTest::newRow(qPrintable(language.code)) << language.code;
}

void TestShell::rightToLeft()
{
    QFETCH(QString, lang);
    ShellFixture f;
    QVERIFY(f.start(lang, kExampleBackend));
    QCOMPARE(f.app()->screen(), QStringLiteral("welcome"));
    QVERIFY(f.showTabs());

    QQuickItem *rail = f.find(QStringLiteral("navRail"));
    QVERIFY(rail);
    const qreal centre = rail->mapToScene(QPointF(rail->width() / 2, 0)).x();
    const bool onTheRight = centre > f.window()->width() / 2;
    QCOMPARE(onTheRight, lang == u"ar");
}

void TestShell::welcomeChipsInCentredLines_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("lines");
    QTest::newRow("en, wide") << QStringLiteral("en") << 1000 << 2;
    QTest::newRow("ar, wide") << QStringLiteral("ar") << 1000 << 1;
    QTest::newRow("ar, narrowest") << QStringLiteral("ar") << 380 << 2;
    QTest::newRow("ru, narrowest") << QStringLiteral("ru") << 380 << 3;
}

// The feature chips are placed by hand: they fill lines in order (from the right when mirrored),
// each line centred in the column, none past its edges.
void TestShell::welcomeChipsInCentredLines()
{
    QFETCH(QString, lang);
    QFETCH(int, width);
    QFETCH(int, lines);
    ShellFixture f;
    QVERIFY(f.start(lang, kExampleBackend));
    f.window()->resize(width, 700);
    QList<QQuickItem *> chips;
    const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (item->objectName() == u"welcomeChip")
            chips << item;
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    collect(f.window()->contentItem());
    QCOMPARE(chips.size(), 3);
    QQuickItem *column = chips.constFirst()->parentItem();
    QTRY_COMPARE(column->width(), std::min(width - 32.0, 440.0));
    QTRY_COMPARE(column->height(), lines * 34.0 + (lines - 1) * 8.0);

    const bool mirrored = lang == u"ar";
    QMap<qreal, QList<QQuickItem *>> byLine;
    for (QQuickItem *chip : chips) {
        QVERIFY2(chip->x() >= 0 && chip->x() + chip->width() <= column->width(), qPrintable(lang));
        byLine[chip->y()] << chip;
    }
    QCOMPARE(byLine.size(), lines);
    QList<QQuickItem *> inOrder;
    for (const QList<QQuickItem *> &line : std::as_const(byLine)) {
        qreal start = column->width(), end = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            start = std::min(start, line[i]->x());
            end = std::max(end, line[i]->x() + line[i]->width());
            if (i > 0)
                QVERIFY(mirrored ? line[i]->x() + line[i]->width() + 8 == line[i - 1]->x()
                                 : line[i - 1]->x() + line[i - 1]->width() + 8 == line[i]->x());
        }
        QVERIFY2(std::abs(start - (column->width() - end)) <= 1, qPrintable(lang));
        inOrder << line;
    }
    QCOMPARE(inOrder, chips);
}

// The welcome's language menu is made when first opened, and makes its entries (the languages' own
// names, CJK among them) only while it is open.
void TestShell::languageMenuFilledWhenOpen()
{
    ShellFixture f;
    QVERIFY(f.start(QStringLiteral("en"), kExampleBackend));
    QCOMPARE(f.app()->screen(), QStringLiteral("welcome"));
    const auto entries = [&f]() {
        return f.window()->findChild<QObject *>(QStringLiteral("languageEntries"));
    };
    QVERIFY(!f.window()->findChild<QObject *>(QStringLiteral("welcomeLanguageMenu")));
    QVERIFY(!entries());
    QVERIFY(QMetaObject::invokeMethod(f.find(QStringLiteral("welcomeLanguage")), "clicked"));
    QVERIFY(entries());
    QTRY_COMPARE(entries()->property("count").toInt(), int(i18n::languageNames().size()));

    QObject *menu = f.window()->findChild<QObject *>(QStringLiteral("welcomeLanguageMenu"));
    QVERIFY(menu);
    QVERIFY(QMetaObject::invokeMethod(menu, "close"));
    QTRY_COMPARE(entries()->property("count").toInt(), 0);
}

// What the welcome screen loads by address, on first need: a button's tooltip once it has the
// focus, the call to action's spinner while it is busy.
void TestShell::loadedWhenFirstNeeded()
{
    ShellFixture f;
    QVERIFY(f.start(QStringLiteral("en"), kExampleBackend));
    const auto tipSaying = [&f](const QString &text) {
        const QList<QObject *> all = f.window()->findChildren<QObject *>();
        return std::any_of(all.cbegin(), all.cend(), [&](QObject *object) {
            return object->inherits("QQuickToolTip") && object->property("text").toString() == text &&
                   object->property("visible").toBool();
        });
    };
    QQuickItem *settings = f.find(QStringLiteral("welcomeSettings"));
    QVERIFY(settings);
    QVERIFY(!tipSaying(QStringLiteral("Settings")));
    settings->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY(tipSaying(QStringLiteral("Settings")));

    QQuickItem *submit = f.find(QStringLiteral("welcomeSubmit"));
    QVERIFY(submit);
    const auto spinner = [submit]() -> QQuickItem * {
        const QList<QQuickItem *> all = submit->findChildren<QQuickItem *>();
        const auto at = std::find_if(all.cbegin(), all.cend(),
                                     [](QQuickItem *item) { return item->inherits("QQuickBusyIndicator"); });
        return at == all.cend() ? nullptr : *at;
    };
    QVERIFY(!spinner());
    submit->setProperty("busy", true);
    QVERIFY(spinner());
    QVERIFY(spinner()->property("running").toBool());
    QVERIFY(spinner()->isVisible());
}

void TestShell::navigationByWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("rail");
    QTest::newRow("719: bottom bar") << 719 << false;
    QTest::newRow("720: rail") << 720 << true;
}

void TestShell::navigationByWidth()
{
    QFETCH(int, width);
    QFETCH(bool, rail);
    ShellFixture f;
    QVERIFY(f.start(QStringLiteral("en"), kExampleBackend));
    QVERIFY(f.showTabs());
    f.app()->go(2);

    f.window()->resize(width, 700);
    QTRY_COMPARE(f.find(QStringLiteral("navRail")) != nullptr, rail);
    QCOMPARE(f.find(QStringLiteral("navBar")) != nullptr, !rail);
    QCOMPARE(f.app()->selectedTab(), 2);
}

void TestShell::backendField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QStringList>("stored");

    QTest::newRow("an entry in the clear is refused; nothing is stored")
        << "https://a.example.test\nhttp://b.example.test" << QStringList{"http://b.example.test"}
        << kExampleBackend;
    QTest::newRow("a list of https addresses is stored")
        << "https://a.example.test\n\n https://b.example.test " << QStringList{}
        << QStringList{"https://a.example.test", "https://b.example.test"};
    QTest::newRow("an empty field brings back the built-in list")
        << "" << QStringList{} << QStringList{"https://api.tarnvpn.net:8443"};
}

void TestShell::backendField()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, refused);
    QFETCH(QStringList, stored);

    ShellFixture f;
    QVERIFY(f.start(QStringLiteral("en"), kExampleBackend));
    QVERIFY(f.showTabs());
    QQuickItem *advanced = f.find(QStringLiteral("settingsBackends"));
    QVERIFY(advanced);
    advanced->setProperty("open", true);
    QQuickItem *field = f.find(QStringLiteral("backendField"));
    QVERIFY(field);
    QCOMPARE(textOf(field), kExampleBackend.join(u'\n'));

    field->setProperty("text", typed);
    QQuickItem *save = f.find(QStringLiteral("saveBackends"));
    QVERIFY(save);
    QMetaObject::invokeMethod(save, "clicked");

    QQuickItem *snackbar = f.find(QStringLiteral("snackbar"), false);
    QVERIFY(snackbar);
    if (refused.isEmpty()) {
        QTRY_COMPARE(snackbar->property("message").toString(), QStringLiteral("Saved"));
    } else {
        QTRY_VERIFY(f.find(QStringLiteral("refusedEntries")));
        QCOMPARE(snackbar->property("message").toString(), QString());
    }
    QCOMPARE(f.state->backends(), stored);
    QStringList shown;
    for (const QVariant &entry : advanced->property("refused").toList())
        shown << entry.toString();
    QCOMPARE(shown, refused);
    // What was typed stays in the field either way.
    QCOMPARE(textOf(field), typed);
}

void TestShell::restartAsAdministrator_data()
{
    QTest::addColumn<bool>("elevated");
    QTest::addColumn<bool>("consent");
    QTest::addColumn<bool>("buttonShown");
    QTest::addColumn<QList<int>>("exits");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("administratorAccount");
    QTest::newRow("already administrator: no button")
        << true << false << false << QList<int>{} << QString() << true;
    QTest::newRow("consent declined: nothing changes")
        << false << false << true << QList<int>{} << QString() << true;
    QTest::newRow("consent given: this copy leaves")
        << false << true << true << QList<int>{0} << QString() << true;
    // Windows is not even asked: the elevated copy would run from files the user can replace.
    QTest::newRow("program folder writable: refused, said why")
        << false << true << true << QList<int>{} << QStringLiteral("program_folder_writable") << true;
    // Windows would ask for another account's password and start the program as that account.
    QTest::newRow("standard user: no button, explained")
        << false << true << false << QList<int>{} << QString() << false;
}

void TestShell::restartAsAdministrator()
{
    QFETCH(bool, elevated);
    QFETCH(bool, consent);
    QFETCH(bool, buttonShown);
    QFETCH(QList<int>, exits);
    QFETCH(QString, refusal);
    QFETCH(bool, administratorAccount);

    ShellFixture f;
    f.system.elevated = elevated;
    f.consentsToElevation = consent;
    f.relaunchRefusal = refusal;
    f.administratorAccount = administratorAccount;
    QVERIFY(f.start(QStringLiteral("en"), kExampleBackend));
    QVERIFY(f.showTabs());
    QQuickItem *status = f.find(QStringLiteral("adminStatus"));
    QVERIFY(status);
    QCOMPARE(status->property("subtitle").toString(),
             administratorAccount
                 ? QString()
                 : i18n::tr(QStringLiteral("en"), QStringLiteral("err_admin_account_needed")));
    QQuickItem *button = f.find(QStringLiteral("restartAsAdmin"));
    QCOMPARE(button != nullptr, buttonShown);
    if (!button) {
        // Asked anyway (a stale screen, a script): refused before any prompt or hand-over mark.
        if (!administratorAccount) {
            QCOMPARE(test_support::run(f.state->restartAsAdmin()).toString(),
                     QStringLiteral("admin_account_needed"));
            QCOMPARE(f.elevationPrompts, 0);
            QVERIFY(!QFileInfo::exists(QDir(f.dir.filePath(QStringLiteral("data"))).filePath("handover")));
        }
        return;
    }
    QMetaObject::invokeMethod(button, "clicked");
    if (!refusal.isEmpty()) {
        QQuickItem *snackbar = f.find(QStringLiteral("snackbar"), false);
        QTRY_COMPARE(snackbar->property("message").toString(),
                     i18n::tr(QStringLiteral("en"), QStringLiteral("err_") + refusal));
        QTRY_VERIFY(button->isEnabled());
    }
    QTRY_COMPARE(f.elevationPrompts, refusal.isEmpty() ? 1 : 0);
    QTRY_COMPARE(f.exits, exits);
    QTest::qWait(50);
    QCOMPARE(f.exits, exits);
    // Declined or refused: the button can be used again.
    QCOMPARE(button->isEnabled(), !consent || !refusal.isEmpty());
}

void TestShell::keychainNotice()
{
    DevBackendProcess backend(qEnvironmentVariable("TARN_BIN_DIR"));
    QVERIFY(!backend.base().isEmpty());
    ShellFixture f;
    f.keychain = std::make_shared<AbsentCredentials>();
    QVERIFY(f.start(QStringLiteral("en"), {backend.base()}));
    QQuickItem *snackbar = f.find(QStringLiteral("snackbar"), false);
    QCOMPARE(snackbar->property("message").toString(), QString());

    const QString email = QStringLiteral("keys@example.cn");
    run(f.state->login(email, QStringLiteral("correct horse 8"), true));
    QCOMPARE(run(f.state->verifyCode(run(backend.codeFor(email)).value_or(QString()))), QString());
    QVERIFY(f.state->tokenSessionOnly());
    QTRY_COMPARE(snackbar->property("message").toString(),
                 i18n::tr(QStringLiteral("en"), QStringLiteral("keychain_session_only")));
}

// A logged-out user whose start-up repair failed: the welcome screen, the tray's tooltip and one
// notice say so from the start, and keep saying it (no second notice) until a restore succeeds.
void TestShell::failedRepairStaysInSight()
{
    ShellFixture f;
    f.recordedProxyPort = 50123;
    f.system.failClear = true;
    QVERIFY(f.start(QStringLiteral("en"), kExampleBackend));
    const QString told = i18n::trError(QStringLiteral("en"), QStringLiteral("proxy_not_restored"));
    const QString tooltip = QStringLiteral("Tarn VPN - ") +
                            i18n::tr(QStringLiteral("en"), QStringLiteral("tray_proxy_not_restored"));
    QCOMPARE(f.shell->trayTooltip(), tooltip);
    QCOMPARE(f.shell->trayNotices(), QStringList{told});
    QTRY_COMPARE(textOf(f.find(QStringLiteral("welcomeSystemNotice"))), told);

    QCOMPARE(run(f.state->toggleConnect()), QStringLiteral("not_logged_in"));
    QCOMPARE(textOf(f.find(QStringLiteral("welcomeSystemNotice"))), told);
    QCOMPARE(f.shell->trayTooltip(), tooltip);
    QCOMPARE(f.shell->trayNotices(), QStringList{told});

    // The next disconnect tries again; once the proxy is back, nothing more is said.
    f.system.failClear = false;
    run(f.state->core()->disconnect());
    QCOMPARE(f.state->systemNotice(), QString());
    QTRY_VERIFY(!f.find(QStringLiteral("welcomeSystemNotice")));
    QVERIFY(f.shell->trayTooltip() != tooltip);
}

// A start that cannot go on (both data folders planted by another user) says why in a window, in
// the user's language, instead of only in a line on standard error.
void TestShell::startFailureIsShownInAWindow()
{
    const QString reason = QStringLiteral("data folder /tmp/TarnVPN-1000 belongs to another user");
    QStringList shown;
    QTimer::singleShot(0, this, [&shown]() {
        QWindow *box = nullptr;
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window->objectName() == u"startFailure" && window->isVisible())
                box = window;
        }
        if (!box)
            return;
        shown = QStringList{box->title(), box->property("text").toString(),
                            box->property("informativeText").toString()};
        QMetaObject::invokeMethod(box, "accept");
    });
    QCOMPARE(reportStartFailure(QStringLiteral("fr"), reason), 1);
    QCOMPARE(shown, (QStringList{QStringLiteral("Tarn VPN"),
                                 i18n::tr(QStringLiteral("fr"), QStringLiteral("start_failed")), reason}));
}

void TestShell::gatesFollowTheAccount()
{
    DevBackendProcess backend(qEnvironmentVariable("TARN_BIN_DIR"));
    QVERIFY(!backend.base().isEmpty());
    ShellFixture f;
    QVERIFY(f.start(QStringLiteral("en"), {backend.base()}));
    TarnVpnApp *app = f.app();
    QCOMPARE(app->screen(), QStringLiteral("welcome"));

    const QString email = QStringLiteral("gates@example.cn");
    QCOMPARE(run(f.state->login(email, QStringLiteral("correct horse 8"), true)),
             QStringLiteral("email_not_verified"));
    const std::optional<QString> code = run(backend.codeFor(email));
    QVERIFY(code);
    QCOMPARE(run(f.state->verifyCode(*code)), QString());
    QCOMPARE(app->screen(), QStringLiteral("tabs"));

    // Upgrade from a tab and back: the tab stays selected.
    app->go(2);
    app->upgrade();
    QCOMPARE(app->screen(), QStringLiteral("plans"));
    QVERIFY(app->plansClosable());
    QCOMPARE(run(f.state->loadPlans()), QString());
    QCOMPARE(run(f.state->startOrder(QStringLiteral("month"), QStringLiteral("alipay"))), QString());
    app->closePlans();
    QCOMPARE(app->screen(), QStringLiteral("plans")); // an order being paid keeps the plans up
    f.state->cancelOrderView();
    QCOMPARE(app->screen(), QStringLiteral("tabs"));
    QCOMPARE(app->selectedTab(), 2);

    // An account that runs out: the paywall with no way back.
    QVERIFY(run(backend.expireAccount(email)));
    QCOMPARE(run(f.state->refreshAccount()), QString());
    QCOMPARE(app->screen(), QStringLiteral("plans"));
    QVERIFY(!app->plansClosable());

    // Logging out returns to the welcome, until it is left for the settings.
    QCOMPARE(run(f.state->logout()), QString());
    QCOMPARE(app->screen(), QStringLiteral("welcome"));
    app->dismissWelcome();
    QCOMPARE(app->screen(), QStringLiteral("tabs"));
    QCOMPARE(app->selectedTab(), 4);
    QCOMPARE(run(f.state->login(email, QStringLiteral("correct horse 8"), false)), QString());
    QCOMPARE(run(f.state->logout()), QString());
    QCOMPARE(app->screen(), QStringLiteral("tabs"));
}

void TestShell::closingWithoutTrayQuitsAfterDisconnecting()
{
    DevBackendProcess backend(qEnvironmentVariable("TARN_BIN_DIR"));
    QVERIFY(!backend.base().isEmpty());
    ShellFixture f;
    QVERIFY(f.start(QStringLiteral("en"), {backend.base()}));
    const QString email = QStringLiteral("quit@example.cn");
    run(f.state->login(email, QStringLiteral("correct horse 8"), true));
    QCOMPARE(run(f.state->verifyCode(run(backend.codeFor(email)).value_or(QString()))), QString());
    f.state->setTun(false);
    QCOMPARE(run(f.state->toggleConnect()), QString());
    QCOMPARE(f.state->core()->status(), CoreStatus::connected);
    QCOMPARE(f.system.setPorts.size(), 1);

    f.window()->close();
    QTRY_COMPARE_WITH_TIMEOUT(f.exits, QList<int>{0}, 15000);
    // The proxy was put back before the end, and the window was not merely hidden.
    QCOMPARE(f.system.clearPorts, f.system.setPorts);
    QCOMPARE(f.state->core()->status(), CoreStatus::disconnected);
    QVERIFY(f.window()->isVisible());
}

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
