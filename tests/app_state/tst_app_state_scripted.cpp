// The application state against a scripted backend: answers chosen per request, slow answers and
// answers in the wrong order, so races and refusals can be shown exactly.
#include "app_home.h"

#include "api/fixture_server.h"
#include "i18n/catalogue.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTest>

namespace {
// Runs AppState against a local HTTP server whose answers each test can swap while the state is
// running. init() builds a fresh backend and home for each test or data row, and cleanup() drops
// them. A test normally fills the backend's answers and the home's environment first, then starts
// the state, since the requests made at start already see them. It then runs the state's
// coroutines to their end and checks the returned code, the visible state and how often a path was
// asked. Tests of late answers hold one back, act in between, and wait longer than the delay
// before checking.
class ScriptedBackend;
} // namespace

// Declared before the helpers: moc loses its way in the raw strings below.
class TestAppStateScripted : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() by name around each test function, and around each data
    // row of one, so rows share neither backend nor home.
    void init();
    void cleanup();

    void connectGating_data();
    void connectGating();
    void automaticChoice_data();
    void automaticChoice();
    void probesAtMostSoManyAtOnce();
    void orderAnswersForAnotherOrderAreDropped();
    void paidOrderStaysPaid();
    void oneOrderRequestAtATime();
    void paidByTickShowsEvenWhenReloadFails();
    void backendChangeLeavesTheAccount();
    void sameBackendsStayLoggedIn();
    void refusedBackendsAreNotStored();
    void updateOffers_data();
    void updateOffers();
    void laterUpdateOnlyWhenNewer();
    void leavingDropsLateAnswers();
    void loginRequiredFromAnyAnswerLeaves();
    void quietLoadShowsNoError();
    void tokenForThisRunOnly();
    void malformedAnswerIsAGenericError();
    void localProfileWithoutBackendAndNoProbesThroughTheTunnel();

private:
    // A state logged in at `m_backend` through a stored token.
    std::unique_ptr<AppState> startLoggedIn();

    // Stops the order watch and waits until the backend has answered everything asked of it, so no
    // request is left waiting on a state that the test is about to destroy.
    void settle(AppState &state);

    // Declared before the home so that default destruction also drops the home first, the same
    // order cleanup() uses.
    std::unique_ptr<ScriptedBackend> m_backend;
    std::unique_ptr<AppHome> m_home;
};

namespace {

using Answer = FixtureServer::Answer;

// The expiry date is the same for active and inactive accounts, so only the flag tells them apart.
// The plan is pasted in unescaped and must be plain text.
QByteArray userJson(bool active, const char *plan = "free")
{
    return QByteArray(R"({"email":"mei@example.cn","plan":")") + plan + R"(","active":)" +
           (active ? "true" : "false") + R"(,"expiresAt":"2031-01-01T00:00:00Z"})";
}

Answer json(const QByteArray &body, int status = 200)
{
    return Answer{status, "application/json", body};
}

// Works on its own copy, so the caller can wrap a temporary. The delay belongs to this one answer,
// and other paths keep answering at once.
Answer later(Answer answer, int ms)
{
    answer.delayMs = ms;
    return answer;
}

// Ends in two braces, one for the order and one for the outer object. Tests cut the last with
// chopped(1), append a "user" member and close it again: {"order":{...}} becomes
// {"order":{...},"user":{...}}.
QByteArray orderJson(int id, const char *status, bool claimed = false)
{
    return QByteArray(R"({"order":{"id":)") + QByteArray::number(id) +
           R"(,"plan":"month","amountCents":2500,"method":"alipay","note":"N)" + QByteArray::number(id) +
           R"(","status":")" + status + '"' + (claimed ? R"(,"claimedAt":"2030-01-01T00:00:00Z")" : "") +
           "}}";
}

// A backend that answers by path; paths not listed answer 404.
class ScriptedBackend
{
public:
    ScriptedBackend()
    {
        // The handler captures this, so the object must stay where it was built. Tests keep it
        // behind a unique_ptr or as a local variable.
        server.script = [this](const FixtureServer::Request &request) {
            // Only the part before the question mark is matched and counted, so a query never
            // needs a route of its own. The HTTP method is not looked at either.
            const QByteArray path = request.target.split('?').value(0);
            // Counted before the answer is chosen, so a dynamic handler sees 1 on the first
            // request and count() includes requests whose answer is still delayed.
            ++hits[path];
            // A dynamic entry hides a route with the same path. Changing the route has no effect
            // until the dynamic entry is removed.
            if (const auto it = dynamic.find(path); it != dynamic.end())
                return it.value()(hits[path]);
            return routes.value(path, json(R"({"error":"not_found"})", 404));
        };
        // The defaults describe a healthy backend: an active free account, one server, nothing for
        // sale and no newer version. A test overrides only what it is about.
        routes["/me"] = json(QByteArray(R"({"user":)") + userJson(true) + "}");
        routes["/servers"] = json(R"({"servers":[{"id":1,"name":"Tokyo","address":"127.0.0.1","port":1}]})");
        routes["/plans"] = json(R"({"plans":[],"methods":[]})");
        routes["/app/latest"] = json("{}");
    }

    QString base() const { return server.base(); }
    // Every request answered: nothing of the state is left waiting when the test ends.
    bool settled() const { return server.answered == server.requests.size(); }
    int count(const QByteArray &path) const { return hits.value(path); }

    FixtureServer server;
    QHash<QByteArray, Answer> routes;
    // Answers that depend on how often the path was asked (1 for the first request).
    QHash<QByteArray, std::function<Answer(int)>> dynamic;
    QHash<QByteArray, int> hits;
};

// HTML instead of JSON, as a proxy in front of a dead backend would send. It holds no error code
// to read, and the connect tests expect "network" for it.
const QByteArray kHtml502 = "<html>bad gateway</html>";

} // namespace

std::unique_ptr<AppState> TestAppStateScripted::startLoggedIn()
{
    // The address and the token must be in place before start(), which finds the log-in there. The
    // token's entry name is derived from this home's preferences location, so another home would
    // not find it.
    m_home->prefs->setList(Preferences::kBackends, {m_backend->base()});
    m_home->keychain->entries.insert(TokenStore::entryKeyFor(m_home->prefs->location()),
                                     QStringLiteral("tok-1"));
    return m_home->start();
}

void TestAppStateScripted::settle(AppState &state)
{
    // Must come first: a running order watch would ask again every 100 ms and the loop below would
    // never see a quiet spell.
    state.cancelOrderView();
    // Needs two quiet windows in a row, because an answer can set off a follow-up request. If the
    // total goes from 12 to 13 during a wait, the count falls back to 0 and both windows start
    // over.
    for (int quiet = 0; quiet < 2;) {
        QTRY_VERIFY(m_backend->settled());
        const qsizetype asked = m_backend->server.requests.size();
        QTest::qWait(150);
        quiet = m_backend->server.requests.size() == asked && m_backend->settled() ? quiet + 1 : 0;
    }
}

void TestAppStateScripted::init()
{
    m_backend = std::make_unique<ScriptedBackend>();
    m_home = std::make_unique<AppHome>();
    // Short enough for several ticks within one test. The delays of 300 to 450 ms in the order
    // tests are chosen against this interval, so changing it means changing them too.
    m_home->environment.timing.orderPoll = 100ms;
    // Well above the longest scripted delay, 450 ms, so a late answer stays a late answer and does
    // not turn into a failed attempt.
    m_home->environment.api.attempt = 2s;
    // No probe leaves the machine: every server measures 10 ms unless a test says otherwise.
    m_home->environment.probe =
        [](QString, int, std::chrono::milliseconds) -> QCoro::Task<std::optional<int>> { co_return 10; };
}

void TestAppStateScripted::cleanup()
{
    // The variable belongs to the whole process and would reach the tests that follow. Clearing it
    // here also covers a test that stopped early at a failed check.
    qunsetenv("TARN_FAKE_ELEVATED");
    m_home.reset();
    m_backend.reset();
}

// Each row names a situation that connectGating() sets up, and the code that toggleConnect() must
// both return and leave in error().
void TestAppStateScripted::connectGating_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("code");

    QTest::newRow("logged out") << false << ""
                                << "not_logged_in";
    QTest::newRow("account inactive") << true << "inactive"
                                      << "subscription_expired";
    QTest::newRow("access ran out since the refresh") << true << "profile expired"
                                                      << "subscription_expired";
    QTest::newRow("premium server") << true << "vip required"
                                    << "vip_required";
    QTest::newRow("backend unreachable now") << true << "unreachable"
                                             << "network";
    // Differs from the row above in timing: here the account was never loaded, so user() is still
    // empty when connecting is tried.
    QTest::newRow("unreachable since start") << true << "unreachable at start"
                                             << "network";
}

void TestAppStateScripted::connectGating()
{
    QFETCH(bool, loggedIn);
    QFETCH(QString, situation);
    QFETCH(QString, code);
    ScriptedBackend &backend = *m_backend;
    const auto unreachable = [&backend] {
        // Dynamic answers win over routes, so they have to go first or their paths would still
        // look healthy.
        backend.dynamic.clear();
        for (const QByteArray path : {"/me", "/servers", "/servers/1/profile", "/plans", "/app/latest"})
            backend.routes[path] = Answer{502, "text/html", kHtml502};
    };
    if (situation == u"inactive")
        backend.routes["/me"] = json(QByteArray(R"({"user":)") + userJson(false) + "}");
    if (situation == u"profile expired") {
        // Active at the check before connecting, ran out when the profile is asked for.
        backend.dynamic["/me"] = [](int hit) {
            // Request 1 is the refresh at start and request 2 the check before connecting, both
            // active. Request 3 follows the refused profile and reports the account inactive,
            // which is what the test then expects to see.
            return json(QByteArray(R"({"user":)") + userJson(hit < 3) + "}");
        };
        backend.routes["/servers/1/profile"] = json(R"({"error":"subscription_expired"})", 403);
    }
    if (situation == u"vip required")
        backend.routes["/servers/1/profile"] = json(R"({"error":"vip_required"})", 403);
    // Applied before the state starts, while plain "unreachable" is applied after it, once the
    // account is known.
    if (situation == u"unreachable at start")
        unreachable();

    std::unique_ptr<AppState> state;
    if (loggedIn) {
        state = startLoggedIn();
    } else {
        m_home->prefs->setList(Preferences::kBackends, {m_backend->base()});
        state = m_home->start();
    }
    if (situation == u"unreachable")
        unreachable();
    // Taken after start, so requests made while starting up do not count against the check below.
    const int before = backend.server.requests.size();

    QCOMPARE(test_support::run(state->toggleConnect()), code);
    QCOMPARE(state->error(), code);
    QCOMPARE(state->core()->status(), CoreStatus::disconnected);
    // A refused attempt must also release the busy flag.
    QVERIFY(!state->busy());
    if (!loggedIn)
        QCOMPARE(backend.server.requests.size(), before); // not a single request
    if (situation == u"profile expired") {
        QVERIFY(!state->user()->active); // shown as it is now
        QVERIFY(state->needsPayment());
    }
    if (situation == u"unreachable at start") {
        QCOMPARE(state->user(), std::nullopt);
        QVERIFY(!state->needsPayment()); // an unknown account never forces the paywall
    }
    // A token the backend could not be asked about stays.
    QVERIFY(state->loggedIn() == loggedIn);
}

// Latencies are listed by port: the entry at index 0 is for port 1. The expected key is "remote:"
// followed by the server's id.
void TestAppStateScripted::automaticChoice_data()
{
    QTest::addColumn<QByteArray>("servers");
    QTest::addColumn<QList<int>>("latencies"); // by port; -1: the probe failed
    QTest::addColumn<QString>("expected");     // key, or empty for none

    const QByteArray three = R"({"servers":[
        {"id":1,"name":"A","locked":true,"address":"h","port":1},
        {"id":2,"name":"B","address":"h","port":2},
        {"id":3,"name":"C","address":"h","port":3}]})";
    // Port 1 is fastest at 5 ms but locked, which leaves 40 ms for server 2 and 30 ms for server
    // 3, so server 3 wins.
    QTest::newRow("locked fastest skipped") << three << QList<int>{5, 40, 30} << "remote:3";
    // Servers 2 and 3 both measure 40 ms, and the earlier one in the list is taken.
    QTest::newRow("tie keeps list order") << three << QList<int>{50, 40, 40} << "remote:2";
    // With no measurement at all the choice falls back to the first server that is not locked, so
    // it is server 2 and not server 1.
    QTest::newRow("all probes fail") << three << QList<int>{-1, -1, -1} << "remote:2";
    // Server 8 answers in 1 ms but is locked. Server 7 cannot be measured, yet it is the only one
    // the account may use.
    QTest::newRow("no address, never probed, still the fallback")
        << QByteArray(
               R"({"servers":[{"id":7,"name":"X"},{"id":8,"name":"Y","locked":true,"address":"h","port":2}]})")
        << QList<int>{-1, 1} << "remote:7";
    // 70000 is above 65535, the highest TCP port. Server 4 therefore counts as unmeasured and
    // loses to server 5 with its 80 ms, although it comes first.
    QTest::newRow("port out of range counts as absent")
        << QByteArray(
               R"({"servers":[{"id":4,"name":"P","address":"h","port":70000},{"id":5,"name":"Q","address":"h","port":2}]})")
        << QList<int>{-1, 80} << "remote:5";
    QTest::newRow("only locked servers")
        << QByteArray(R"({"servers":[{"id":1,"name":"A","locked":true,"address":"h","port":1}]})")
        << QList<int>{5} << "";
}

void TestAppStateScripted::automaticChoice()
{
    QFETCH(QByteArray, servers);
    QFETCH(QList<int>, latencies);
    QFETCH(QString, expected);
    m_backend->routes["/servers"] = json(servers);
    // Shared because the probe is stored in the home's environment, which outlives this function's
    // local variables.
    auto probed = std::make_shared<QList<int>>();
    m_home->environment.probe =
        [latencies, probed](QString, int port, std::chrono::milliseconds) -> QCoro::Task<std::optional<int>> {
        probed->append(port);
        // Port 3 reads index 2. A port beyond the list yields -1, which becomes an empty result,
        // meaning a failed probe.
        const int ms = latencies.value(port - 1, -1);
        co_return ms < 0 ? std::nullopt : std::optional<int>(ms);
    };

    const auto state = startLoggedIn();
    QVERIFY(state->isAuto());
    // The probes start by themselves with the state. The choice is only settled once that round is
    // over.
    QTRY_VERIFY(!state->pinging());
    QVERIFY(!probed->contains(70000));
    const std::optional<ServerEntry> choice = test_support::run(state->fastest());
    QCOMPARE(choice ? choice->key() : QString(), expected);
    QCOMPARE(state->canConnect(), !expected.isEmpty());
}

void TestAppStateScripted::probesAtMostSoManyAtOnce()
{
    QByteArray servers = R"({"servers":[)";
    for (int i = 1; i <= 10; ++i)
        servers += QByteArray(i > 1 ? "," : "") + R"({"id":)" + QByteArray::number(i) +
                   R"(,"name":"S","address":"h","port":)" + QByteArray::number(i) + "}";
    m_backend->routes["/servers"] = json(servers + "]}");
    auto running = std::make_shared<int>(0);
    auto most = std::make_shared<int>(0);
    // Lower than the ten servers, so the limit is really reached.
    m_home->environment.timing.maxParallelProbes = 3;
    // The captures live in the lambda object, not in the coroutine's own frame, and are read again
    // after the sleep. The lambda must therefore outlive every probe it started.
    m_home->environment.probe =
        [running, most](QString, int port, std::chrono::milliseconds) -> QCoro::Task<std::optional<int>> {
        *most = std::max(*most, ++*running);
        // Suspending here lets other probes start meanwhile. Without it each would finish before
        // the next began and the peak would stay at 1.
        co_await QCoro::sleepFor(20ms);
        --*running;
        co_return port;
    };

    const auto state = startLoggedIn();
    QTRY_VERIFY(!state->pinging() && state->pings().size() == 10);
    // Exactly 3, not just at most 3: it also shows that probes do run side by side.
    QCOMPARE(*most, 3);
    // Each probe returns its port as the latency, so server 7 must show 7. Results stay with the
    // right server even when they finish in groups.
    QCOMPARE(state->pings().value(QStringLiteral("remote:7")), 7);
}

void TestAppStateScripted::orderAnswersForAnotherOrderAreDropped()
{
    // The order id is the request number, so the first startOrder() gets order 1 and the second
    // gets order 2.
    m_backend->dynamic["/orders"] = [](int hit) { return json(orderJson(hit, "pending")); };
    // The first order's status arrives late, after the user already moved on to a second order.
    m_backend->routes["/orders/1"] =
        later(json(orderJson(1, "paid").chopped(1) + R"(,"user":)" + userJson(true, "vip") + "}"), 400);
    m_backend->routes["/orders/2"] =
        json(orderJson(2, "pending").chopped(1) + R"(,"user":)" + userJson(true) + "}");
    const auto state = startLoggedIn();

    QCOMPARE(test_support::run(state->startOrder(QStringLiteral("month"), QStringLiteral("alipay"))),
             QString());
    // The status request must be under way before the view is cancelled, or there would be no late
    // answer to drop.
    QTRY_COMPARE(m_backend->count("/orders/1"), 1);
    state->cancelOrderView();
    QCOMPARE(test_support::run(state->startOrder(QStringLiteral("month"), QStringLiteral("alipay"))),
             QString());
    QCOMPARE(state->order()->id, 2);

    // Longer than the 400 ms delay, so the answer for order 1 has arrived by now. Neither its
    // "paid" nor its vip account may show.
    QTest::qWait(600);
    QCOMPARE(state->order()->id, 2);
    QCOMPARE(state->order()->status, QStringLiteral("pending"));
    QVERIFY(!state->user()->isVip());
    settle(*state);
}

void TestAppStateScripted::paidOrderStaysPaid()
{
    m_backend->routes["/orders"] = json(orderJson(1, "pending"));
    // A tick's "still open" answer is on its way when the claim comes back paid.
    m_backend->routes["/orders/1"] =
        later(json(orderJson(1, "pending").chopped(1) + R"(,"user":)" + userJson(true) + "}"), 300);
    m_backend->routes["/orders/1/claim"] = json(orderJson(1, "paid", true));
    m_backend->routes["/me"] = json(QByteArray(R"({"user":)") + userJson(true, "vip") + "}");
    const auto state = startLoggedIn();

    QCOMPARE(test_support::run(state->startOrder(QStringLiteral("month"), QStringLiteral("alipay"))),
             QString());
    // Makes sure the tick's request is out before the claim, so its "pending" answer arrives after
    // the claim's "paid".
    QTRY_COMPARE(m_backend->count("/orders/1"), 1);
    QCOMPARE(test_support::run(state->claimOrder()), QString());
    QVERIFY(state->order()->paid());
    QVERIFY(!state->orderPolling());
    QTRY_VERIFY(state->user()->isVip()); // a move to paid refreshes the account

    // Outlasts the 300 ms delay. The late "pending" has come in by then and must not reopen the
    // order.
    QTest::qWait(500);
    QVERIFY(state->order()->paid());
    settle(*state);
}

void TestAppStateScripted::oneOrderRequestAtATime()
{
    m_backend->routes["/orders"] = json(orderJson(1, "pending"));
    m_backend->routes["/orders/1"] =
        later(json(orderJson(1, "pending").chopped(1) + R"(,"user":)" + userJson(true) + "}"), 450);
    const auto state = startLoggedIn();

    QCOMPARE(test_support::run(state->startOrder(QStringLiteral("month"), QStringLiteral("alipay"))),
             QString());
    // Four ticks pass while the first answer is on its way: they add no requests.
    QTest::qWait(500);
    // With ticks every 100 ms, the request sent on the first is answered at about 550 ms. At 500
    // ms there is still just one.
    QCOMPARE(m_backend->count("/orders/1"), 1);
    // Once the answer is in, the next tick asks again: the watch was held back, not stopped.
    QTRY_COMPARE(m_backend->count("/orders/1"), 2);
    state->cancelOrderView();
    settle(*state);
}

void TestAppStateScripted::paidByTickShowsEvenWhenReloadFails()
{
    m_backend->routes["/orders"] = json(orderJson(1, "pending"));
    m_backend->routes["/orders/1"] =
        json(orderJson(1, "paid").chopped(1) + R"(,"user":)" + userJson(true, "vip") + "}");
    const auto state = startLoggedIn();
    // Replaced only after start, so the state begins with a free account and the reload after
    // payment is what fails.
    m_backend->routes["/me"] = Answer{502, "text/html", kHtml502};
    m_backend->routes["/servers"] = Answer{502, "text/html", kHtml502};
    QSignalSpy changed(state.get(), &AppState::changed);

    QCOMPARE(test_support::run(state->startOrder(QStringLiteral("month"), QStringLiteral("alipay"))),
             QString());
    QTRY_VERIFY(state->order()->paid());
    QVERIFY(!state->orderPolling());
    // With /me failing, the vip plan can only come from the "user" member of the order's own
    // answer.
    QVERIFY(state->user()->isVip());
    // The first request was made at start, the second is the reload after payment.
    QTRY_VERIFY(m_backend->count("/me") >= 2); // asked, failed, shown anyway
    QVERIFY(!changed.isEmpty());
    QCOMPARE(state->error(), std::nullopt);
    settle(*state);
}

void TestAppStateScripted::backendChangeLeavesTheAccount()
{
    // Declared before the state so that it is destroyed after it and outlives any request the
    // state sends there.
    ScriptedBackend other;
    const auto state = startLoggedIn();
    QVERIFY(state->user());

    // The screen asks before a save that ends the log-in, and only then.
    QVERIFY(state->backendsChangeSignsOut({other.base()}));
    // Spaces are trimmed and blank entries dropped before comparing, so this list equals the
    // current one.
    QVERIFY(!state->backendsChangeSignsOut({QStringLiteral("  ") + m_backend->base(), QString()}));
    QVERIFY(!state->backendsChangeSignsOut({QStringLiteral("http://plain.example")})); // refused: not saved
    QVERIFY(state->backendsChangeSignsOut({QStringLiteral("   ")}));                   // the built-in list

    // setBackends() returns the entries it refused. An empty list means everything was accepted
    // and stored.
    QCOMPARE(test_support::run(state->setBackends({other.base()})), QStringList());
    QVERIFY(!state->loggedIn());
    QVERIFY(!state->backendsChangeSignsOut({m_backend->base()})); // nothing left to sign out of
    QCOMPARE(state->leftReason(), QString()); // a plain log-out: the welcome says nothing of it
    QCOMPARE(state->user(), std::nullopt);
    QVERIFY(state->servers().isEmpty());
    QCOMPARE(state->backends(), QStringList{other.base()});
    QVERIFY(m_home->keychain->entries.isEmpty());

    // Whatever is asked of the new host goes without the old token.
    QCOMPARE(test_support::run(state->loadPlans()), QString());
    QVERIFY(!other.server.requests.isEmpty());
    for (const auto &request : other.server.requests)
        QVERIFY2(!request.headers.contains("authorization"), request.target.constData());
    settle(*state);
}

void TestAppStateScripted::sameBackendsStayLoggedIn()
{
    const auto state = startLoggedIn();
    const int before = m_backend->count("/me");
    QCOMPARE(test_support::run(
                 state->setBackends({QString(), QStringLiteral("  ") + m_backend->base() + u' ', QString()})),
             QStringList());
    QVERIFY(state->loggedIn());
    // Exactly one more: the log-in survives, and the account is asked for once on the unchanged
    // backend.
    QCOMPARE(m_backend->count("/me"), before + 1); // refreshed quietly

    // Only blank lines: the built-in list applies again, and the user is logged out of this one.
    QCOMPARE(test_support::run(state->setBackends({QStringLiteral("   "), QString()})), QStringList());
    // The setting is removed, not stored as an empty list, and its absence is what brings back the
    // built-in one.
    QCOMPARE(m_home->prefs->list(Preferences::kBackends), std::nullopt);
    QCOMPARE(state->backends(), QStringList{QStringLiteral("https://api.tarnvpn.net:8443")});
    QVERIFY(state->hasBackend());
    QVERIFY(!state->loggedIn());
}

void TestAppStateScripted::refusedBackendsAreNotStored()
{
    const auto state = startLoggedIn();
    const QStringList refused = test_support::run(
        state->setBackends({QStringLiteral("https://ok.example"), QStringLiteral("http://plain.example"),
                            QStringLiteral("ftp://x")}));
    QCOMPARE(refused, QStringList({QStringLiteral("http://plain.example"), QStringLiteral("ftp://x")}));
    QCOMPARE(state->backends(), QStringList{m_backend->base()});
    QVERIFY(state->loggedIn());

    // A refused entry already in the store is skipped when the client is built.
    m_home->prefs->setList(Preferences::kBackends,
                           {QStringLiteral("http://plain.example"), m_backend->base()});
    // A second state on the same home reads the list written straight into the preferences, past
    // the check in setBackends(). It still gets the account and its guide address from the entry
    // that passes.
    const auto again = m_home->start();
    QVERIFY(again->user());
    QCOMPARE(again->guideUrl(), m_backend->base() + QStringLiteral("/guide"));
}

void TestAppStateScripted::updateOffers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("offer"); // the download address, "" for no offer

    // A placeholder, because Qt Test builds the rows before init() runs and the backend's address
    // is not known yet. updateOffers() fills it in.
    const QString base = QStringLiteral("{base}");
    QTest::newRow("1.2.1 relative") << QByteArray(R"({"version":"1.2.1","windows":"/download/app.exe"})")
                                    << base + "/download/app.exe";
    QTest::newRow("1.3 absolute") << QByteArray(
                                         R"({"version":"1.3","windows":"https://cdn.example/app.exe"})")
                                  << "https://cdn.example/app.exe";
    QTest::newRow("2") << QByteArray(R"({"version":"2","windows":"https://cdn.example/2.exe"})")
                       << "https://cdn.example/2.exe";
    // Parts compare as numbers: 10 is more than 2, although "1.10" sorts before "1.2" as text. The
    // suffix does not stand in the way of the offer.
    QTest::newRow("1.10.0-rc1") << QByteArray(R"({"version":"1.10.0-rc1","windows":"/a.exe"})")
                                << base + "/a.exe";
    for (const char *old : {"1.2", "1.2.0", "1.2.0.9", "1.1.99"})
        QTest::newRow(old) << QByteArray(R"({"version":")") + old + R"(","windows":"/a.exe"})"
                           << "";
    QTest::newRow("plain http refused")
        << QByteArray(R"({"version":"9","windows":"http://cdn.example/a.exe"})") << "";
    QTest::newRow("no windows link") << QByteArray(R"({"version":"9"})") << "";
    // The version must be a JSON string. The number 9 is ignored rather than converted.
    QTest::newRow("version not text") << QByteArray(R"({"version":9,"windows":"/a.exe"})") << "";
    QTest::newRow("error answer") << QByteArray(R"({"error":"busy"})") << "";
}

void TestAppStateScripted::updateOffers()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, offer);
    m_backend->routes["/app/latest"] = json(answer, answer.contains("error") ? 500 : 200);
    const auto state = startLoggedIn();
    QTRY_VERIFY(m_backend->count("/app/latest") >= 1);
    // The request is counted when it arrives, before the state has its answer. This wait gives the
    // answer time to be taken in, which matters most for rows that expect no offer.
    QTest::qWait(50);
    offer.replace(QStringLiteral("{base}"), m_backend->base());
    QCOMPARE(state->updateUrl().value_or(QString()), offer);
    // The version and its link appear together: a newer version without a usable link sets
    // neither.
    QCOMPARE(state->latestVersion().has_value(), !offer.isEmpty());
    QCOMPARE(state->error(), std::nullopt);
}

void TestAppStateScripted::laterUpdateOnlyWhenNewer()
{
    m_backend->routes["/app/latest"] = json(R"({"version":"1.4.0","windows":"/new.exe"})");
    const auto state = startLoggedIn();
    QTRY_COMPARE(state->latestVersion(), QStringLiteral("1.4.0"));

    // Older than the 1.4.0 already on offer, so it must not replace it.
    m_backend->routes["/app/latest"] = json(R"({"version":"1.3.0","windows":"/older.exe"})");
    QCOMPARE(test_support::run(state->refreshAccount()), QString());
    // Request 1 came with the start and request 2 with this refresh. Without this wait the check
    // below could pass before the older answer existed.
    QTRY_COMPARE(m_backend->count("/app/latest"), 2);
    QTest::qWait(50);
    QCOMPARE(state->latestVersion(), QStringLiteral("1.4.0"));

    m_backend->routes["/app/latest"] = json(R"({"version":"1.5.0","windows":"/newer.exe"})");
    QCOMPARE(test_support::run(state->refreshAccount()), QString());
    QTRY_COMPARE(state->latestVersion(), QStringLiteral("1.5.0"));
    QCOMPARE(state->updateUrl(), m_backend->base() + QStringLiteral("/newer.exe"));
}

void TestAppStateScripted::leavingDropsLateAnswers()
{
    const auto state = startLoggedIn();
    // Changed after start, so the account is already loaded and only the refresh below is slow.
    m_backend->routes["/me"] = later(json(QByteArray(R"({"user":)") + userJson(true, "vip") + "}"), 300);
    m_backend->routes["/auth/logout"] = json("{}");

    bool refreshed = false;
    // The state and the flag are passed as parameters because those are kept in the coroutine's
    // frame. Captures would be gone with the temporary lambda at its first suspension. The task
    // starts running at once, so the refresh is under way before logout() begins.
    [](AppState *state, bool &done) -> QCoro::Task<void> {
        co_await state->refreshAccount();
        done = true;
    }(state.get(), refreshed);
    QCOMPARE(test_support::run(state->logout()), QString());
    QVERIFY(!state->loggedIn());
    // Waits for the 300 ms answer. It also ensures the coroutine no longer writes to the local
    // flag once the function returns.
    QTRY_VERIFY(refreshed);
    // The old account's answer came after it was left: nothing of it shows.
    QCOMPARE(state->user(), std::nullopt);
    QVERIFY(state->servers().isEmpty());
    QVERIFY(!state->busy());
}

void TestAppStateScripted::loginRequiredFromAnyAnswerLeaves()
{
    const auto state = startLoggedIn();
    m_backend->routes["/me/devices"] = json(R"({"error":"login_required"})", 401);

    // Any request can end the log-in, not only one for the account. The token is deleted, and the
    // reason is "revoked", where a plain log-out leaves it empty.
    QCOMPARE(test_support::run(state->loadDevices()), QStringLiteral("login_required"));
    QCOMPARE(state->error(), QStringLiteral("login_required"));
    QVERIFY(!state->loggedIn());
    QCOMPARE(state->user(), std::nullopt);
    QVERIFY(m_home->keychain->entries.isEmpty());
    QCOMPARE(state->leftReason(), QStringLiteral("revoked"));
}

void TestAppStateScripted::quietLoadShowsNoError()
{
    const auto state = startLoggedIn();
    m_backend->routes["/me/devices"] = json(R"({"error":"internal"})", 500);

    // A list a screen loads by itself says nothing when it fails; the same load asked for does.
    QVERIFY(!test_support::run(state->loadDevices(true)).isEmpty());
    QCOMPARE(state->error(), std::nullopt);
    QVERIFY(state->loggedIn());
    QVERIFY(!test_support::run(state->loadDevices()).isEmpty());
    QVERIFY(state->error());
}

void TestAppStateScripted::tokenForThisRunOnly()
{
    // With no credential store and the last login argument false, the token is held in memory
    // only. It reaches neither the keychain nor the preferences.
    m_home->keychain->available = false;
    m_backend->routes["/auth/login"] = json(QByteArray(R"({"token":"tok-2","user":)") + userJson(true) + "}");
    m_home->prefs->setList(Preferences::kBackends, {m_backend->base()});
    const auto state = m_home->start();
    QVERIFY(!state->loggedIn());

    QCOMPARE(test_support::run(state->login(QStringLiteral("mei@example.cn"), QStringLiteral("pw"), false)),
             QString());
    QVERIFY(state->loggedIn());
    QVERIFY(state->tokenSessionOnly());
    QCOMPARE(m_home->prefs->text(Preferences::kToken), std::nullopt);
    // The next start knows nobody.
    QVERIFY(!m_home->start()->loggedIn());
}

void TestAppStateScripted::localProfileWithoutBackendAndNoProbesThroughTheTunnel()
{
    // An imported profile, the account known, then the backend out of reach: the tunnel still comes up.
    m_home->prefs->setList(
        Preferences::kLocalProfiles,
        {QStringLiteral("not json"),
         QStringLiteral(R"({"name":"Home","server":"127.0.0.1","port":443,)"
                        R"("uuid":"11111111-2222-3333-4444-555555555555","sni":"example.com",)"
                        R"("public_key":"dGFybi10ZXN0LXByb2ZpbGUtbm90LWEtcmVhbC1rZXk","short_id":"ab"})")});
    m_home->prefs->setText(Preferences::kSelected, QStringLiteral("auto"));
    // No server from the backend, so the automatic choice has only the local profile to fall on.
    m_backend->routes["/servers"] = json(R"({"servers":[]})");
    auto probes = std::make_shared<int>(0);
    m_home->environment.probe = [probes](QString, int,
                                         std::chrono::milliseconds) -> QCoro::Task<std::optional<int>> {
        ++*probes;
        co_return 10;
    };
    // Set before start() and removed again by cleanup(). The tun() check below relies on it.
    qputenv("TARN_FAKE_ELEVATED", "1");
    const auto state = startLoggedIn();
    // Two entries were stored. The one that is not JSON is skipped without losing the other.
    QCOMPARE(state->localProfiles().size(), 1);
    QVERIFY(state->tun());
    QTRY_VERIFY(!state->pinging());
    for (const QByteArray path : {"/me", "/servers"})
        m_backend->routes[path] = Answer{502, "text/html", kHtml502};

    // Succeeds although /me answers 502. The same failure gives "network" in connectGating(),
    // where the chosen server needs a profile from the backend.
    QCOMPARE(test_support::run(state->toggleConnect()), QString());
    QCOMPARE(state->core()->status(), CoreStatus::connected);
    QVERIFY(!state->_accountTunnel()); // a local profile's tunnel is not the account's

    // Through a tunnel that carries the whole computer, a probe would measure the tunnel.
    const int before = *probes;
    test_support::run(state->pingAll());
    QVERIFY(!state->pinging());
    QCOMPARE(*probes, before);

    // Logging out leaves the local tunnel up.
    QCOMPARE(test_support::run(state->logout()), QString());
    QCOMPARE(state->core()->status(), CoreStatus::connected);
    // The log-out left the tunnel running, so it has to be brought down explicitly before the
    // state is destroyed.
    test_support::run(state->shutdown());
    QCOMPARE(state->core()->status(), CoreStatus::disconnected);
}

void TestAppStateScripted::malformedAnswerIsAGenericError()
{
    // The answer is valid JSON with status 200, but the email is a number, so no account can be
    // read from it.
    m_backend->routes["/me"] = json(R"({"user":{"email":5}})");
    const auto state = startLoggedIn();
    QCOMPARE(state->error(), std::nullopt); // the quiet refresh shows nothing
    QVERIFY(state->loggedIn());

    // The generic code, not "network", since the backend did answer. The log-in is kept, because
    // nothing was said about the token.
    QCOMPARE(test_support::run(state->refreshAccount()), QStringLiteral("error"));
    QCOMPARE(state->errorText(), i18n::trError(state->lang(), QStringLiteral("error")));
    // Connecting checks the account first, so it ends with the same code.
    QCOMPARE(test_support::run(state->toggleConnect()), QStringLiteral("error"));
    QVERIFY(!state->busy());
}

// Runs the tests with an event loop but no display, which timers, sockets and coroutines need
// here.
QTEST_GUILESS_MAIN(TestAppStateScripted)
#include "tst_app_state_scripted.moc"
