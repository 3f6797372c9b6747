#pragma once

// The real root window over a real application state, offscreen, with everything it would touch in
// a temporary folder: preferences, data folder, the token (in memory), Windows (recorded).

#include "app/shell.h"
#include "app/tarn_vpn_app.h"
#include "app_state/app_state.h"
#include "app_state/preferences.h"
#include "app_state/token_store.h"
#include "common/run_task.h"
#include "common/stand_ins.h"
#include "core/fake_system.h"
#include "memory_credentials.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A credential store that is out of reach, as on a desktop without a Secret Service.
class AbsentCredentials : public CredentialStore
{
public:
    QCoro::Task<CredentialAnswer> read(QString) override
    {
        co_return CredentialAnswer{CredentialAnswer::Unavailable, {}};
    }
    QCoro::Task<bool> write(QString, QString) override { co_return false; }
    QCoro::Task<bool> remove(QString) override { co_return false; }
};

// Types ASCII text as key presses into the window's focused item.
inline void typeKeys(QWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

struct ShellFixture
{
    QTemporaryDir dir;
    FakeSystem system;
    bool consentsToElevation = false; // the answer to the administrator consent prompt
    QString relaunchRefusal;          // why the restart as administrator is refused before asking
    bool administratorAccount = true; // false: a standard user, whom Windows would ask for another account
    int elevationPrompts = 0;
    std::shared_ptr<CredentialStore> keychain = std::make_shared<MemoryCredentials>();
    AppState::Timing timing; // shrink the order poll here before start()
    std::shared_ptr<Preferences> prefs;
    std::unique_ptr<AppState> state;
    std::unique_ptr<Shell> shell;
    QList<int> exits;
    // The engine the state starts; the stand-in unless a test names another.
    QString coreExe = stand_ins::engine();
    // The port a run that crashed while connected left recorded, for the start-up repair.
    std::optional<int> recordedProxyPort;

    // Starts the state and loads the root (shown, 1000 × 700) in a language, against backends.
    bool start(const QString &lang, const QStringList &backends)
    {
        makeState(lang, backends);
        shell = std::make_unique<Shell>(state.get(), shellOptions());
        if (!shell->load())
            return false;
        window()->resize(1000, 700);
        window()->show();
        return screensShown();
    }

    // The application state in a language, against backends.
    void makeState(const QString &lang, const QStringList &backends)
    {
        prefs = std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.ini")));
        prefs->setText(Preferences::kLang, lang);
        prefs->setList(Preferences::kBackends, backends);
        if (recordedProxyPort)
            prefs->setInteger(Preferences::kProxyPort, *recordedProxyPort);

        AppState::Environment environment;
        environment.prefs = prefs;
        environment.dataDir = dir.filePath(QStringLiteral("data"));
        environment.keychain = keychain;
        environment.timing = timing;
        environment.relaunchAsAdmin = [this]() -> QCoro::Task<bool> {
            ++elevationPrompts;
            co_return consentsToElevation;
        };
        environment.relaunchRefusal = [this]() { return relaunchRefusal; };
        environment.administratorAccount = [this]() { return administratorAccount; };
        environment.core.system = system.integration();
        environment.core.coreExe = coreExe;
        state = test_support::run(AppState::create(environment));
    }

    // No tray, no system theme, exits recorded.
    Shell::Options shellOptions()
    {
        Shell::Options options;
        options.tray = false;
        options.followSystemTheme = false;
        options.quit.limit = std::chrono::seconds(10);
        options.exit = [this](int code) { exits.append(code); };
        return options;
    }

    // The screens are made behind the start view, a piece between frames.
    bool screensShown()
    {
        return QTest::qWaitFor([this]() { return shell->screensReady(); }, 20000);
    }

    ~ShellFixture()
    {
        // An action still waiting for the backend would be left suspended on a destroyed state;
        // the screens may start one as they go, and background follow-ups (reloads after a
        // payment) are not counted as busy: the local backend answers them within a moment.
        const auto settle = [this]() {
            if (!state)
                return;
            (void)QTest::qWaitFor([this]() { return !state->busy(); }, 10000);
            QTest::qWait(250);
            (void)QTest::qWaitFor([this]() { return !state->busy(); }, 10000);
        };
        settle();
        shell.reset();
        settle();
        state.reset();
    }

    QQuickWindow *window() const { return shell->window(); }

    // Leaves the welcome screen for the settings and waits until the tabs have faded in.
    bool showTabs()
    {
        app()->dismissWelcome();
        return QTest::qWaitFor([this]() {
            QQuickItem *tabs = find(QStringLiteral("tabs"));
            return tabs && tabs->parentItem()->opacity() == 1.0;
        });
    }
    TarnVpnApp *app() const { return shell->app(); }

    // The item with this objectName in the visual tree (only a visible one when asked), or null.
    QQuickItem *find(const QString &name, bool visibleOnly = true) const
    {
        return findIn(window()->contentItem(), name, visibleOnly);
    }

private:
    static QQuickItem *findIn(QQuickItem *item, const QString &name, bool visibleOnly)
    {
        if (visibleOnly && !item->isVisible())
            return nullptr;
        if (item->objectName() == name)
            return item;
        const QList<QQuickItem *> children = item->childItems();
        for (QQuickItem *child : children) {
            if (QQuickItem *found = findIn(child, name, visibleOnly))
                return found;
        }
        return nullptr;
    }
};
