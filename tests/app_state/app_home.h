#pragma once

// An isolated home for one application state: its own preferences file, data folder, registry file
// for the reg stand-in and a credential store in memory; the stand-ins first on PATH.

#include "app_state/app_state.h"
#include "app_state/preferences.h"
#include "app_state/token_store.h"
#include "common/run_task.h"
#include "common/stand_ins.h"
#include "core/engine_paths.h"
#include "windows/system_events.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;

// A credential store that lives in memory and can be switched off.
class MemoryKeychain : public CredentialStore
{
public:
    QHash<QString, QString> entries;
    bool available = true;
    int reads = 0;

    QCoro::Task<CredentialAnswer> read(QString key) override
    {
        ++reads;
        if (!available)
            co_return CredentialAnswer{CredentialAnswer::Unavailable, {}};
        if (!entries.contains(key))
            co_return CredentialAnswer{CredentialAnswer::Missing, {}};
        co_return CredentialAnswer{CredentialAnswer::Found, entries.value(key)};
    }
    QCoro::Task<bool> write(QString key, QString secret) override
    {
        if (available)
            entries.insert(key, secret);
        co_return available;
    }
    QCoro::Task<bool> remove(QString key) override
    {
        if (available)
            entries.remove(key);
        co_return available;
    }
};

class AppHome
{
    // First, so it is removed last.
    QTemporaryDir m_dir;

public:
    AppHome()
    {
        const QString bin = qEnvironmentVariable("TARN_BIN_DIR");
        static const bool onPath = [bin] {
            qputenv("PATH",
                    (bin + QStringLiteral("/fake-windows:") + qEnvironmentVariable("PATH")).toLocal8Bit());
            return true;
        }();
        Q_UNUSED(onPath);
        qputenv("APPDATA", m_dir.path().toLocal8Bit());
        qputenv("TARN_FAKE_REGISTRY", registryPath().toLocal8Bit());
        prefs = std::make_shared<Preferences>(m_dir.filePath(QStringLiteral("Tarn/TarnVPN.conf")));
        keychain = std::make_shared<MemoryKeychain>();
        // Network changes and resumes happen only when a test raises them.
        environment.events = std::make_shared<SystemEvents>();
    }

    // What the states left running (the registry read of every start) ends before its folder goes,
    // and before the test exits with their frames still waiting for it.
    ~AppHome()
    {
        if (!QTest::qWaitFor([] { return AppState::detachedRunning() == 0; }, 10000))
            qWarning("work started by a state was still under way");
    }

    std::shared_ptr<Preferences> prefs;
    std::shared_ptr<MemoryKeychain> keychain;
    AppStateEnvironment environment;

    // Makes the preferences store refuse every write from now on: its folder becomes a file.
    void blockPreferences()
    {
        QVERIFY(QDir(m_dir.filePath(QStringLiteral("Tarn"))).removeRecursively());
        QFile blocker(m_dir.filePath(QStringLiteral("Tarn")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }

    QString registryPath() const { return m_dir.filePath(QStringLiteral("registry.json")); }
    QString dataDir() const { return engine_paths::dataDirectory(); }

    // The registry as the reg stand-in keeps it; an empty object when it was never written.
    nlohmann::json registry() const
    {
        QFile file(registryPath());
        if (!file.open(QIODevice::ReadOnly))
            return nlohmann::json::object();
        return nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    }
    QString registryText() const { return QString::fromStdString(registry().dump()); }
    void setRegistry(const nlohmann::json &values) const
    {
        QFile file(registryPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(values.dump()));
    }

    // Starts the state as the program does and waits until the start-up refresh has ended;
    // `made` sees the state before that refresh can have answered.
    std::unique_ptr<AppState> start(const std::function<void(AppState &)> &made = {})
    {
        AppStateEnvironment env = environment;
        env.prefs = prefs;
        env.keychain = keychain;
        env.dataDir = dataDir();
        env.hostName = [] { return QStringLiteral("test-pc"); };
        if (env.core.coreExe.isEmpty())
            env.core.coreExe = stand_ins::engine();
        env.core.timing.apiPollInterval = 20ms;
        env.core.timing.apiTryLimit = 500ms;
        env.core.timing.killWait = 3s;
        if (env.api.attempt == TarnApi::Timing{}.attempt)
            env.api.attempt = 3s;
        std::unique_ptr<AppState> state = test_support::run(AppState::create(env));
        if (made)
            made(*state);
        if (!QTest::qWaitFor([&] { return !state->starting(); }, 10000))
            qWarning("the start-up refresh did not end");
        return state;
    }
};
