// The application on Windows end to end, below its screens: it starts as the program does (repair,
// rights, the credential store), signs up against the development backend, connects in "Proxy only"
// through the engine stand-in started inside its job, and gives the user's exact settings back.
// The backend runs on the Linux side; scripts/test-windows passes its address in TARN_WINE_BACKEND.
#include "app_state/app_state.h"
#include "app_state/preferences.h"
#include "app_state/token_store.h"
#include "common/run_task.h"
#include "core/engine_paths.h"
#include "wine/user_proxy.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using namespace user_proxy;
using test_support::run;

class TestWineAppState : public QObject
{
    Q_OBJECT

private slots:
    void signUpConnectAndRestore();

private:
    QString codeFor(const QString &base, const QString &email);
};

QString TestWineAppState::codeFor(const QString &base, const QString &email)
{
    QNetworkAccessManager nam;
    std::unique_ptr<QNetworkReply> reply(
        nam.get(QNetworkRequest(QUrl(base + QStringLiteral("/_dev/code?email=") + email))));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 10000))
        return {};
    const auto answer = nlohmann::json::parse(reply->readAll().toStdString(), nullptr, false);
    return answer.is_object() ? QString::fromStdString(answer.value("code", std::string())) : QString();
}

void TestWineAppState::signUpConnectAndRestore()
{
    const QString base = qEnvironmentVariable("TARN_WINE_BACKEND");
    if (base.isEmpty())
        QSKIP("no development backend (TARN_WINE_BACKEND)");
    QTemporaryDir home;
    const UserProxy user{QStringLiteral("corp-proxy:3128"), QStringLiteral("*.corp;<local>"), 1};
    writeRegistry(user);

    AppStateEnvironment env;
    env.prefs = std::make_shared<Preferences>(home.filePath(QStringLiteral("TarnVPN.ini")));
    env.prefs->setList(Preferences::kBackends, {base});
    env.dataDir = engine_paths::dataDirectory();
    env.keychain = CredentialStore::system();
    env.core.coreExe = qEnvironmentVariable("TARN_ENGINE_STAND_IN");
    env.core.timing.apiPollInterval = 50ms;
    std::unique_ptr<AppState> state = run(AppState::create(env));
    QVERIFY(QTest::qWaitFor([&] { return !state->starting(); }, 20000));

    const QString email = QStringLiteral("wine%1@example.cn").arg(QCoreApplication::applicationPid());
    QCOMPARE(run(state->login(email, QStringLiteral("correct horse 8"), true)),
             QStringLiteral("email_not_verified"));
    QCOMPARE(run(state->verifyCode(codeFor(base, email))), QString());
    QVERIFY(state->loggedIn());
    QVERIFY(!state->tokenSessionOnly()); // the token went to the Windows credential store

    state->setTun(false);
    QCOMPARE(run(state->toggleConnect()), QString());
    QCOMPARE(state->core()->status(), CoreStatus::connected);
    const std::optional<int> port = env.prefs->integer(Preferences::kProxyPort);
    QVERIFY(port);
    QCOMPARE(readRegistry(), clientProxy(*port));

    QCOMPARE(run(state->toggleConnect()), QString());
    QCOMPARE(state->core()->status(), CoreStatus::disconnected);
    QCOMPARE(readRegistry(), user);
    QCOMPARE(env.prefs->integer(Preferences::kProxyPort), std::nullopt);
    run(state->logout());
}

QTEST_GUILESS_MAIN(TestWineAppState)
#include "tst_wine_app_state.moc"
