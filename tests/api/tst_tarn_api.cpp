/*
 * Runs TarnApi against HTTP servers on the loopback interface that the tests script themselves. A
 * typical test sets what its servers answer, sends a request through `run` or `outcomeOf`, then
 * compares the outcome, the preferred base and the requests the servers recorded. Bases are tried
 * in order, so a second server often stands behind a failing one to show whether the client moved
 * on or stopped. Servers and clients are made afresh in each test, while the network manager of
 * the test object is shared by the tests that do not have to control its lifetime.
 */
#include "api/answer_limit.h"
#include "api/reply_wait.h"
#include "api/tarn_api.h"

#include "fixture_server.h"
#include "task_runner.h"

#include <QNetworkAccessManager>
#include <QtTest>

using task_runner::outcomeOf;
using task_runner::run;
using namespace std::chrono_literals;

namespace {

// Loopback answers come at once; only the stalled case relies on the limit, and shrinks it.
const TarnApiTiming kTiming{.attempt = 10s};
const TarnApiTiming kShortTiming{.attempt = 500ms};

// A loopback port with nothing listening on it.
QString closedBase()
{
    // Listening on port 0 lets the system pick a free port, and closing the socket leaves nobody
    // there, so a connection is refused at once. The port has to be read before close(), since a
    // server that is not listening reports 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// An answer whose body is no JSON object, which sends the client on to the next base. The body
// decides, not the status: a 500 with `{}` is taken as the backend's own answer (see the "500
// empty object" row).
FixtureServer::Answer html502()
{
    return {502, "text/html", "<html><body>Bad gateway</body></html>"};
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in `_data` is no
// test of its own: it fills the table for the slot of the same name, which then runs once for each
// row.
class TestTarnApi : public QObject
{
    Q_OBJECT

private slots:
    void cleansBaseList();
    void triesBasesFromPreferredAndWraps();
    void answers_data();
    void answers();
    void oversizedAnswerMovesOn();
    void sendsHeadersAndBody();
    void movesPastUnusableBases();
    void stalledServerEndsTheAttempt();
    void managerGoneEndsTheRequest();
    void managerMadeAtTheFirstRequest();
    void replyWaitEnds_data();
    void replyWaitEnds();
    void noRedirectToAnotherOrigin();
    void sameOriginRedirect_data();
    void sameOriginRedirect();
    void neverSentTwiceToOneBase_data();
    void neverSentTwiceToOneBase();
    void noBackend();
    void exceptionText();
    void deviceName();
    void endpointRequests();
    void authPendingAndTokenHandling();
    void malformedSuccessIsFormatError();

private:
    // As a member it outlives the clients that the tests build on it. It also keeps connections
    // open between requests, which the reuse rows of neverSentTwiceToOneBase need.
    QNetworkAccessManager m_nam;
};

// Outer blanks and trailing slashes are cut from each base, and entries with nothing left are
// dropped: of the three given here only the server's plain address remains.
void TestTarnApi::cleansBaseList()
{
    FixtureServer server;
    TarnApi api(
        {QStringLiteral(" ") + server.base() + QStringLiteral("/// "), QString(), QStringLiteral("  ")},
        &m_nam, std::nullopt, kTiming);
    QCOMPARE(api.bases(), QStringList{server.base()});
    QVERIFY(api.hasBackend());
    QCOMPARE(api.base(), server.base());
    // The target the server sees proves the join as well: a slash left on the base would arrive as
    // "//me".
    run(api._send(QStringLiteral("GET"), QStringLiteral("/me")));
    QCOMPARE(server.requests.size(), 1);
    QCOMPARE(server.requests[0].target, QByteArray("/me"));

    // Once the blanks and the slash are gone this entry is empty, so the client has no backend
    // although its list was not.
    TarnApi empty({QStringLiteral(" / ")}, &m_nam);
    QVERIFY(!empty.hasBackend());
    QCOMPARE(empty.base(), std::nullopt);
}

// Each request starts at the preferred base, goes round the list at most once, and makes the base
// that answered the preferred one. The steps build on each other: preferred goes 0, 1, 2, then
// wraps to 0.
void TestTarnApi::triesBasesFromPreferredAndWraps()
{
    QStringList hits;
    // The callbacks append to `hits` by reference, which is why it is declared before the servers
    // and so outlives them.
    FixtureServer a(html502(), [&](const QByteArray &) { hits << "A"; });
    FixtureServer b({}, [&](const QByteArray &) { hits << "B"; });
    FixtureServer c(html502(), [&](const QByteArray &) { hits << "C"; });
    TarnApi api({a.base(), b.base(), c.base()}, &m_nam, std::nullopt, kTiming);

    run(api._send(QStringLiteral("GET"), QStringLiteral("/x")));
    QCOMPARE(hits, (QStringList{"A", "B"}));
    QCOMPARE(api.preferred(), 1);
    QCOMPARE(api.base(), b.base());

    hits.clear();
    // The start is now index 1, so A is not asked at all: B fails, C answers, and preferred
    // becomes 2.
    b.answer = html502();
    c.answer = {};
    run(api._send(QStringLiteral("GET"), QStringLiteral("/x")));
    QCOMPARE(hits, (QStringList{"B", "C"}));
    QCOMPARE(api.preferred(), 2);

    hits.clear();
    // Starting from the last index, the failure of C wraps round to A at index 0.
    c.answer = html502();
    a.answer = {};
    run(api._send(QStringLiteral("GET"), QStringLiteral("/x")));
    QCOMPARE(hits, (QStringList{"C", "A"}));
    QCOMPARE(api.preferred(), 0);

    // Every base answering with a page is the same as none answering.
    hits.clear();
    // B and C were left failing by the steps above, so after this no base works. Each is asked
    // once, and preferred stays where it was.
    a.answer = html502();
    QCOMPARE(outcomeOf(api._send(QStringLiteral("GET"), QStringLiteral("/x"))),
             QStringLiteral("network/null"));
    QCOMPARE(hits, (QStringList{"A", "B", "C"}));
    QCOMPARE(api.preferred(), 0);
}

// Each row is one answer of the second base and what the client makes of it. Rows with a JSON
// object end in "ok:" or "code/status"; a body that cannot be used ends in "network/null", as no
// base is left after it.
void TestTarnApi::answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected"); // outcome, or "ok:" + the value under "v"

    QTest::newRow("401 login_required")
        << 401 << QByteArray("application/json") << QByteArray(R"({"error":"login_required"})")
        << "login_required/401";
    // From here to the 409 row the "error" field is missing, null or not a text. The code then
    // falls back to "error" and the status is still passed on.
    QTest::newRow("500 empty object")
        << 500 << QByteArray("application/json") << QByteArray("{}") << "error/500";
    QTest::newRow("error null") << 400 << QByteArray("application/json") << QByteArray(R"({"error":null})")
                                << "error/400";
    QTest::newRow("error not text") << 409 << QByteArray("application/json")
                                    << QByteArray(R"({"error":{"a":1}})") << "error/409";
    QTest::newRow("201 object") << 201 << QByteArray("application/json") << QByteArray(R"({"v":"made"})")
                                << "ok:made";
    // Qt turns 407 and 405 into network errors of its own. With a JSON object in the body they
    // must still count as the backend's answer, with its code and status.
    QTest::newRow("407 with code") << 407 << QByteArray("application/json")
                                   << QByteArray(R"({"error":"proxy_login"})") << "proxy_login/407";
    QTest::newRow("405 with code") << 405 << QByteArray("application/json")
                                   << QByteArray(R"({"error":"not_allowed"})") << "not_allowed/405";
    QTest::newRow("502 html") << 502 << QByteArray("text/html") << QByteArray("<html></html>")
                              << "network/null";
    // Valid JSON is not enough: arrays, strings and numbers at the top level are refused like a
    // page, since the client works with objects.
    QTest::newRow("array") << 200 << QByteArray("application/json") << QByteArray("[1,2]") << "network/null";
    QTest::newRow("string") << 200 << QByteArray("application/json") << QByteArray(R"("x")")
                            << "network/null";
    QTest::newRow("number") << 200 << QByteArray("application/json") << QByteArray("42") << "network/null";
    QTest::newRow("empty body") << 200 << QByteArray() << QByteArray() << "network/null";
    QTest::newRow("truncated") << 200 << QByteArray("application/json") << QByteArray(R"({"v":)")
                               << "network/null";
    // The bytes FF and FE occur in no valid UTF-8 text, so the body is refused instead of being
    // read with replacement characters.
    QTest::newRow("bad utf-8") << 200 << QByteArray("application/json") << QByteArray("{\"v\":\"\xff\xfe\"}")
                               << "network/null";
    // The next rows fix how the charset is chosen. For application/json without a charset it is
    // UTF-8, so the two bytes C3 A9 become the single letter U+00E9.
    QTest::newRow("json is utf-8") << 200 << QByteArray("application/json")
                                   << QByteArray("{\"v\":\"\xc3\xa9\"}") << QString::fromUtf8("ok:\u00e9");
    // A charset that is named wins over the JSON default: the lone byte E9 is U+00E9 in Latin-1
    // but would be broken UTF-8.
    QTest::newRow("latin-1 charset") << 200 << QByteArray("application/json; charset=ISO-8859-1")
                                     << QByteArray("{\"v\":\"\xe9\"}") << QString::fromUtf8("ok:\u00e9");
    // Outside application/json a missing charset means Latin-1, one character for each byte, so
    // the same C3 A9 now gives two letters, U+00C3 and U+00A9.
    QTest::newRow("no charset is latin-1")
        << 200 << QByteArray("text/plain") << QByteArray("{\"v\":\"\xc3\xa9\"}")
        << QString::fromUtf8("ok:\u00c3\u00a9");
    QTest::newRow("unknown charset is latin-1")
        << 200 << QByteArray("application/json; charset=x-unknown") << QByteArray("{\"v\":\"\xe9\"}")
        << QString::fromUtf8("ok:\u00e9");
    // The quotes around the charset are not part of its name. If they were kept, the name would be
    // unknown and E4 B8 AD would come out as three Latin-1 characters instead of U+4E2D.
    QTest::newRow("quoted utf-8 charset")
        << 200 << QByteArray("text/plain; charset=\"utf-8\"") << QByteArray("{\"v\":\"\xe4\xb8\xad\"}")
        << QString::fromUtf8("ok:\u4e2d");
    // As an array this would be refused anyway; the point of the row is that 20000 levels end in
    // an ordinary outcome and not in a stack overflow.
    QTest::newRow("deep nesting") << 200 << QByteArray("application/json")
                                  << QByteArray(20000, '[') + QByteArray(20000, ']') << "network/null";
    // An object whose inner value nests so deep that copying or printing it could exhaust the stack.
    QTest::newRow("object nesting too deep")
        << 200 << QByteArray("application/json")
        << R"({"v":"x","d":)" + QByteArray(20000, '[') + QByteArray(20000, ']') + "}"
        << "network/null";
    // The counterpart that keeps the depth limit from being set too low: 40 arrays inside the
    // object must still be accepted.
    QTest::newRow("object nesting within reason")
        << 200 << QByteArray("application/json")
        << R"({"v":"x","d":)" + QByteArray(40, '[') + QByteArray(40, ']') + "}"
        << "ok:x";
}

// The first base always fails, so the preferred index tells whether the second one's answer
// counted: 1 when it did, 0 when the request ended without any usable answer.
void TestTarnApi::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    FixtureServer bad(html502());
    FixtureServer server({status, contentType, body});
    TarnApi api({bad.base(), server.base()}, &m_nam, std::nullopt, kTiming);
    QString outcome;
    try {
        const auto answer = run(api._send(QStringLiteral("GET"), QStringLiteral("/a")));
        outcome = QStringLiteral("ok:") + QString::fromStdString(answer.value("v", std::string()));
    } catch (const ApiException &e) {
        // Written in the same form as outcomeOf, which cannot serve here because it drops the
        // value that the "ok:" rows compare.
        outcome = e.code() + u'/' + (e.status() ? QString::number(*e.status()) : QStringLiteral("null"));
    }
    QCOMPARE(outcome, expected);
    // Any JSON object, error or not, makes its base the preferred one.
    QCOMPARE(api.preferred(), expected.startsWith(u"network") ? 0 : 1);
}

// An answer past the limit ends the attempt while it arrives (memory stays bounded), and the
// request moves on to the next base.
void TestTarnApi::oversizedAnswerMovesOn()
{
    // Well-formed JSON that is over the limit by the 8 bytes wrapped around the filler, so nothing
    // but its size can be the reason for refusing it.
    const QByteArray huge = R"({"v":")" + QByteArray(answer_limit::kBackendJson, 'x') + R"("})";
    FixtureServer first({200, "application/json", huge});
    FixtureServer second({200, "application/json", R"({"v":"small"})"});
    TarnApi api({first.base(), second.base()}, &m_nam, std::nullopt, kTiming);
    const auto answer = run(api._send(QStringLiteral("GET"), QStringLiteral("/a")));
    QCOMPARE(QString::fromStdString(answer.value("v", std::string())), QStringLiteral("small"));
    QCOMPARE(api.preferred(), 1);
    // A base whose answer was too long is not asked again within the request.
    QCOMPARE(first.requests.size(), 1);
}

// One server sees an anonymous client and then one with a token, so the recorded requests differ
// just by what the client adds: the Authorization header appears only with a token, and the
// charset in Content-Type only with a body.
void TestTarnApi::sendsHeadersAndBody()
{
    FixtureServer server;
    TarnApi anonymous({server.base()}, &m_nam, std::nullopt, kTiming);
    run(anonymous._send(QStringLiteral("GET"), QStringLiteral("/me?x=1")));
    const auto get = server.requests.last();
    QCOMPARE(get.method, QByteArray("GET"));
    QCOMPARE(get.target, QByteArray("/me?x=1"));
    QCOMPARE(get.headers.value("content-type"), QByteArray("application/json"));
    QVERIFY(!get.headers.contains("authorization"));
    QVERIFY(get.body.isEmpty());

    TarnApi api({server.base()}, &m_nam, QStringLiteral("tok"), kTiming);
    run(api._send(QStringLiteral("POST"), QStringLiteral("/p"), nlohmann::ordered_json{{"name", "\u4e2d"}}));
    const auto post = server.requests.last();
    QCOMPARE(post.method, QByteArray("POST"));
    QCOMPARE(post.headers.value("authorization"), QByteArray("Bearer tok"));
    QCOMPARE(post.headers.value("content-type"), QByteArray("application/json; charset=utf-8"));
    QCOMPARE(post.body, QByteArray("{\"name\":\"\xe4\xb8\xad\"}"));

    run(api._send(QStringLiteral("DELETE"), QStringLiteral("/me/devices/a1")));
    QCOMPARE(server.requests.last().method, QByteArray("DELETE"));
    QVERIFY(server.requests.last().body.isEmpty());
}

// The bases before the server fail in different ways: a refused connection, a text that is no URL,
// a scheme other than HTTP, and a URL without a host. None of them may end the request with an
// exception of its own.
void TestTarnApi::movesPastUnusableBases()
{
    FixtureServer server;
    TarnApi api({closedBase(), QStringLiteral("not an address"), QStringLiteral("ftp://127.0.0.1"),
                 QStringLiteral("http://"), server.base()},
                &m_nam, std::nullopt, kTiming);
    QCOMPARE(outcomeOf(api._send(QStringLiteral("GET"), QStringLiteral("/x"))), QStringLiteral("ok"));
    // Unlike blank entries, malformed bases stay in the list and keep their index, so the working
    // server is number 4.
    QCOMPARE(api.preferred(), 4);

    TarnApi dead({closedBase(), QStringLiteral("::bad::")}, &m_nam, std::nullopt, kTiming);
    QCOMPARE(outcomeOf(dead._send(QStringLiteral("GET"), QStringLiteral("/x"))),
             QStringLiteral("network/null"));
}

// The first server takes the request and sends no complete answer, so only the time limit of the
// attempt can bring the client to the second one.
void TestTarnApi::stalledServerEndsTheAttempt()
{
    FixtureServer stalled({200, "application/json", "", true});
    FixtureServer server({200, "application/json", R"({"v":"second"})"});
    TarnApi api({stalled.base(), server.base()}, &m_nam, std::nullopt, kShortTiming);
    QElapsedTimer clock;
    clock.start();
    const auto answer = run(api._send(QStringLiteral("GET"), QStringLiteral("/x")));
    QCOMPARE(answer.value("v", std::string()), std::string("second"));
    QCOMPARE(api.preferred(), 1);
    // Shows that the limit ended the attempt and not an early failure. The 50 ms of slack are for
    // Qt's coarse timers, which may fire up to 5% early, 25 ms of the 500.
    QVERIFY(clock.elapsed() >= kShortTiming.attempt.count() - 50);
    QCOMPARE(stalled.requests.size(), 1);
}

// The owner of the network manager goes away mid-request (a state destroyed while it refreshes):
// the request ends with a network error instead of waiting for ever, and asks nobody else.
void TestTarnApi::managerGoneEndsTheRequest()
{
    FixtureServer stalled({200, "application/json", "", true});
    FixtureServer server({200, "application/json", R"({"v":"second"})"});
    // A manager of its own, held by pointer, so that the test can destroy it in the middle of the
    // request without touching the shared one.
    auto nam = std::make_unique<QNetworkAccessManager>();
    TarnApi api({stalled.base(), server.base()}, nam.get());
    bool ended = false;
    QString outcome;
    // The captures of a coroutine lambda live in the lambda object and not in the coroutine's
    // frame. `request` is therefore a named variable that outlives the task; calling a temporary
    // here would leave the coroutine with dangling references.
    auto request = [&]() -> QCoro::Task<void> {
        try {
            co_await api._send(QStringLiteral("GET"), QStringLiteral("/x"));
            outcome = QStringLiteral("ok");
        } catch (const ApiException &e) {
            outcome = e.code();
        }
        ended = true;
    };
    QCoro::Task<void> running = request();
    // The manager may go only once the request has reached the server; destroyed earlier, it would
    // test a request that was never sent.
    QTRY_COMPARE(stalled.requests.size(), 1);
    nam.reset();
    QTRY_VERIFY(ended);
    QCOMPARE(outcome, QStringLiteral("network"));
    // The second base would have answered, so no request there means the client stopped instead of
    // moving on.
    QCOMPARE(server.requests.size(), 0);
}

// A manager given as a source is asked for at the first request and only then, whatever follows;
// a source with none to give (its owner gone) ends the request as the manager's going away does.
void TestTarnApi::managerMadeAtTheFirstRequest()
{
    FixtureServer server({200, "application/json", R"({"v":"ok"})"});
    QNetworkAccessManager nam;
    int asked = 0;
    // The source counts how often it is called: 0 after construction, 1 after the first request,
    // and still 1 after the second, so the client keeps the manager it was given.
    TarnApi api({server.base()}, TarnApi::ClientSource([&]() {
                    ++asked;
                    return &nam;
                }));
    QCOMPARE(asked, 0);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(run(api._send(QStringLiteral("GET"), QStringLiteral("/x"))).value("v", std::string()), "ok");
    QCOMPARE(asked, 1);
    QCOMPARE(server.requests.size(), 2);

    TarnApi orphan({server.base()}, TarnApi::ClientSource([]() { return nullptr; }));
    try {
        run(orphan._send(QStringLiteral("GET"), QStringLiteral("/x")));
        QFAIL("a request without a network manager was answered");
    } catch (const ApiException &e) {
        QCOMPARE(e.code(), QStringLiteral("network"));
    }
    // Still the two requests from above: the client without a manager sent nothing.
    QCOMPARE(server.requests.size(), 2);
}

namespace {

// A reply the test finishes or destroys when it wants.
class HeldReply : public QNetworkReply
{
public:
    // The finished state is set before the signal goes out, so whoever is woken by finished()
    // already sees isFinished() as true.
    void finish()
    {
        setFinished(true);
        emit finished();
    }
    // QNetworkReply leaves abort() pure virtual. Doing nothing here means an abort cannot finish
    // the reply, so only the test decides when it ends.
    void abort() override {}

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

} // namespace

// A wait ends as its reply does, always from the event loop: a reply that finished and was then
// destroyed before the waiter went on (its network manager gone in between) counts as gone.
void TestTarnApi::replyWaitEnds_data()
{
    // The text is read by its start and its end: "finish+destroy" matches both checks in
    // replyWaitEnds and so does both, in that order, while the empty text does neither and lets
    // the wait run out.
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("expected");
    QTest::newRow("finished") << QStringLiteral("finish") << int(ReplyEnd::finished);
    QTest::newRow("destroyed") << QStringLiteral("destroy") << int(ReplyEnd::gone);
    QTest::newRow("finished, then destroyed at once")
        << QStringLiteral("finish+destroy") << int(ReplyEnd::gone);
    QTest::newRow("nothing") << QString() << int(ReplyEnd::timedOut);
}

void TestTarnApi::replyWaitEnds()
{
    QFETCH(QString, what);
    QFETCH(int, expected);
    auto *reply = new HeldReply;
    std::optional<ReplyEnd> end;
    // The reply is passed as a parameter because parameters are copied into the coroutine's frame,
    // whereas `end` is captured by reference and must outlive the task. The "nothing" row waits
    // out the whole 200 ms.
    auto waiting = [&end](QNetworkReply *r) -> QCoro::Task<void> {
        end = co_await ReplyWait(r, std::chrono::milliseconds(200));
    };
    // QCoro tasks start running when they are called, so the wait is already in place before the
    // reply is finished or destroyed below.
    QCoro::Task<void> task = waiting(reply);
    if (what.startsWith(u"finish"))
        reply->finish();
    if (what.endsWith(u"destroy"))
        delete reply;
    QVERIFY(!end); // never inside the reply's signal or its destructor
    QTRY_VERIFY(end.has_value());
    QCOMPARE(int(*end), expected);
    // The test owns the reply. Rows ending in "destroy" have deleted it already, and a second
    // delete would be undefined behaviour.
    if (!what.endsWith(u"destroy"))
        delete reply;
}

// The token and the log-in body go to the configured mirrors only, never where a redirect points.
void TestTarnApi::noRedirectToAnotherOrigin()
{
    // Same host but another port, which is enough to make it another origin.
    FixtureServer elsewhere;
    // 307 asks for the same method and body again, so a client that followed it would hand the
    // password to the other server.
    FixtureServer mirror({307, "application/json", "{}"});
    mirror.location = elsewhere.base().toUtf8() + "/auth/login";
    TarnApi api({mirror.base()}, &m_nam, QStringLiteral("secret-token"), kTiming);
    QCOMPARE(outcomeOf(api.login(QStringLiteral("e"), QStringLiteral("secret-password"))),
             QStringLiteral("network/null"));
    QCOMPARE(mirror.requests.size(), 1);
    QVERIFY(elsewhere.requests.isEmpty());
}

// Within the mirror's own origin a redirect is followed, as a request of its own.
void TestTarnApi::sameOriginRedirect_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("seen"); // method, target and body of each request the mirror got

    // Rows without a body keep the trailing blank that comes from joining method, target and an
    // empty body. 307 and 308 repeat the request as it was, while 302 and 303 turn a POST into a
    // GET and drop its body.
    QTest::newRow("301 GET") << 301 << "GET" << QStringList{"GET /x ", "GET /moved "};
    QTest::newRow("307 GET") << 307 << "GET" << QStringList{"GET /x ", "GET /moved "};
    QTest::newRow("307 POST keeps the body")
        << 307 << "POST" << QStringList{R"(POST /x {"a":1})", R"(POST /moved {"a":1})"};
    QTest::newRow("308 DELETE") << 308 << "DELETE" << QStringList{"DELETE /x ", "DELETE /moved "};
    QTest::newRow("302 POST goes on as GET")
        << 302 << "POST" << QStringList{R"(POST /x {"a":1})", "GET /moved "};
    QTest::newRow("303 POST goes on as GET")
        << 303 << "POST" << QStringList{R"(POST /x {"a":1})", "GET /moved "};
}

void TestTarnApi::sameOriginRedirect()
{
    QFETCH(int, status);
    QFETCH(QString, method);
    QFETCH(QStringList, seen);
    bool endless = false;
    FixtureServer mirror;
    mirror.location = "/moved"; // relative, as servers often send it
    // Asked for "/x" the mirror redirects, and asked for "/moved" it answers, until `endless`
    // makes "/moved" redirect to itself as well.
    mirror.script = [&](const FixtureServer::Request &r) -> FixtureServer::Answer {
        if (r.target == "/x" || endless)
            return {status, "application/json", "{}"};
        return {200, "application/json", R"({"v":"moved"})"};
    };
    // A healthy second base that must stay unused while the redirect leads somewhere, and takes
    // over when it does not.
    FixtureServer next({200, "application/json", R"({"v":"next"})"});
    TarnApi api({mirror.base(), next.base()}, &m_nam, std::nullopt, kTiming);
    std::optional<nlohmann::ordered_json> body;
    if (method == u"POST")
        body = nlohmann::ordered_json{{"a", 1}};

    const auto answer = run(api._send(method, QStringLiteral("/x"), body));
    QCOMPARE(answer.value("v", std::string()), std::string("moved"));
    QStringList got;
    for (const auto &r : mirror.requests)
        got << QString::fromLatin1(r.method + ' ' + r.target + ' ' + r.body);
    QCOMPARE(got, seen);
    QVERIFY(next.requests.isEmpty());

    // A redirect that never ends is a broken mirror.
    endless = true;
    // The client gives up on the loop by itself and treats the mirror like one that did not
    // answer, so the request, body included, goes on to the second base.
    QCOMPARE(run(api._send(method, QStringLiteral("/x"), body)).value("v", std::string()),
             std::string("next"));
}

// A mirror that reads the request and hangs up may have carried it out: the request goes on to
// the next base and is never sent to that mirror a second time, on a new connection or on one
// that served an earlier request.
void TestTarnApi::neverSentTwiceToOneBase_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("withBody");
    QTest::addColumn<bool>("reused");
    // Four kinds of request, each over both kinds of connection, make eight rows. They are kept
    // apart because an HTTP client may treat repeatable methods, requests with a body and reused
    // connections differently when a connection drops.
    for (const bool reused : {false, true}) {
        const char *connection = reused ? "reused connection" : "new connection";
        QTest::addRow("GET, %s", connection) << "GET" << false << reused;
        QTest::addRow("DELETE, %s", connection) << "DELETE" << false << reused;
        QTest::addRow("POST, %s", connection) << "POST" << true << reused;
        QTest::addRow("DELETE with body, %s", connection) << "DELETE" << true << reused;
    }
}

void TestTarnApi::neverSentTwiceToOneBase()
{
    QFETCH(QString, method);
    QFETCH(bool, withBody);
    QFETCH(bool, reused);

    FixtureServer mirror({.keepAlive = true});
    FixtureServer next({200, "application/json", R"({"v":"next"})"});
    TarnApi api({mirror.base(), next.base()}, &m_nam, std::nullopt, kTiming);
    // Leaves an open connection in the manager's pool for the request under test. Qt's HTTP layer
    // can resend by itself when such a connection closes before a reply, which is the case this
    // row is about.
    if (reused)
        run(api._send(QStringLiteral("GET"), QStringLiteral("/warm")));
    // 1 after the warm-up request and 0 without it, so the difference taken below counts only the
    // request under test.
    const qsizetype before = mirror.requests.size();

    // Set only now, because the warm-up request must be answered normally for its connection to
    // stay open.
    mirror.answer.hangUp = true;
    std::optional<nlohmann::ordered_json> body;
    if (withBody)
        body = nlohmann::ordered_json{{"code", "R-1"}};
    const auto answer = run(api._send(method, QStringLiteral("/x"), body));
    QCOMPARE(answer.value("v", std::string()), std::string("next"));
    QCOMPARE(mirror.requests.size() - before, 1);
    QCOMPARE(mirror.connections, 1); // with reuse, the attempt went over the warm connection
    QCOMPARE(next.requests.size(), 1);
    QCOMPARE(next.requests[0].body, withBody ? QByteArray(R"({"code":"R-1"})") : QByteArray());
    // `{"code":"R-1"}` is 14 bytes long. Without a body the header may be missing or "0"; the
    // default value accepts both.
    QCOMPARE(next.requests[0].headers.value("content-length", "0"), withBody ? "14"_qba : "0"_qba);
}

// Having no base at all is told apart from bases that fail: the code is "no_backend" and not
// "network". qrUrl, which sends nothing, returns none instead of throwing.
void TestTarnApi::noBackend()
{
    TarnApi api({}, &m_nam);
    QCOMPARE(outcomeOf(api._send(QStringLiteral("GET"), QStringLiteral("/me"))),
             QStringLiteral("no_backend/null"));
    QCOMPARE(outcomeOf(api.me()), QStringLiteral("no_backend/null"));
    QCOMPARE(api.qrUrl(QStringLiteral("alipay")), std::nullopt);
}

void TestTarnApi::exceptionText()
{
    QCOMPARE(ApiException(QStringLiteral("network")).toString(),
             QStringLiteral("ApiException(network, null)"));
    const ApiException e(QStringLiteral("login_required"), 401);
    QCOMPARE(e.toString(), QStringLiteral("ApiException(login_required, 401)"));
    // what() carries the same text as toString(), so a handler that knows only std::exception
    // still gets code and status.
    QCOMPARE(QByteArray(e.what()), QByteArray("ApiException(login_required, 401)"));
}

// The name is kept in static state that each detection replaces, so the order of the steps
// matters: after "desk-7" was stored, a lookup that throws must bring back plain "Windows" and not
// leave the old name.
void TestTarnApi::deviceName()
{
    run(TarnApi::detectDeviceName([] { return QStringLiteral("desk-7"); }));
    QCOMPARE(TarnApi::deviceName(), QString::fromUtf8("Windows \u00b7 desk-7"));
    run(TarnApi::detectDeviceName([]() -> QString { throw std::runtime_error("no host"); }));
    QCOMPARE(TarnApi::deviceName(), QStringLiteral("Windows"));
    run(TarnApi::detectDeviceName([] { return QString(); }));
    QCOMPARE(TarnApi::deviceName(), QStringLiteral("Windows"));
    // Without an argument the real host name is looked up. It differs between machines, so only
    // the start can be compared.
    run(TarnApi::detectDeviceName());
    QVERIFY(TarnApi::deviceName().startsWith(QStringLiteral("Windows")));
}

void TestTarnApi::endpointRequests()
{
    FixtureServer server({200, "application/json", R"({"link":"l","config":{},"qr":"q"})"});
    TarnApi api({server.base()}, &m_nam, QStringLiteral("t"), kTiming);

    QCOMPARE(run(api.share(7, true)).link, QStringLiteral("l"));
    QCOMPARE(server.requests.last().target, QByteArray("/servers/7/share?global=1"));
    // False leaves the parameter out altogether instead of sending global=0.
    run(api.share(7, false));
    QCOMPARE(server.requests.last().target, QByteArray("/servers/7/share"));
    QCOMPARE(api.qrUrl(QStringLiteral("wechat")), server.base() + QStringLiteral("/pay-qr/wechat"));

    server.answer.body = "{}";
    // The id has to remain one path segment: an unescaped slash would address a different
    // resource, "/me/devices/ab/c".
    run(api.removeDevice(QStringLiteral("ab/c")));
    QCOMPARE(server.requests.last().target, QByteArray("/me/devices/ab%2Fc"));
    // Unescaped, "?" and "#" would cut the id short, turning the rest into a query and a fragment,
    // and the request would name device "x".
    run(api.removeDevice(QStringLiteral("x?admin=1#frag")));
    QCOMPARE(server.requests.last().target, QByteArray("/me/devices/x%3Fadmin%3D1%23frag"));
    // Ids that are no path segment of their own are refused before anything is sent.
    const qsizetype sent = server.requests.size();
    // Escaping cannot help with these: "." and ".." are resolved away as path steps, and an empty
    // id would leave the bare list path. "..." below has no such meaning and is sent as it is.
    for (const QString &id : {QStringLiteral(".."), QStringLiteral("."), QString()})
        QCOMPARE(outcomeOf(api.removeDevice(id)), QStringLiteral("not_found/null"));
    QCOMPARE(server.requests.size(), sent);
    run(api.removeDevice(QStringLiteral("...")));
    QCOMPARE(server.requests.last().target, QByteArray("/me/devices/..."));
    // The address is sent exactly as given, blanks and capitals included; trimming is left to the
    // caller.
    run(api.resendCode(QStringLiteral(" A@b.c ")));
    QCOMPARE(server.requests.last().body, QByteArray(R"({"email":" A@b.c "})"));

    // The amount is written as 24000.0 to show that a whole number in floating-point form is read
    // as an integer. The order counts as claimed because of claimedAt, although its status is
    // still "open".
    server.answer.body =
        R"({"order":{"id":12,"plan":"year","amountCents":24000.0,"method":"wechat","note":"N",)"
        R"("status":"open","claimedAt":"2024-01-01T00:00:00Z"}})";
    const OrderInfo claimed = run(api.claimOrder(12));
    QCOMPARE(server.requests.last().method, QByteArray("POST"));
    QCOMPARE(server.requests.last().target, QByteArray("/orders/12/claim"));
    QVERIFY(claimed.claimed);
    QCOMPARE(claimed.amountCents, 24000);
    run(api.createOrder(QStringLiteral("year"), QStringLiteral("wechat")));
    QCOMPARE(server.requests.last().body, QByteArray(R"({"plan":"year","method":"wechat"})"));

    // days is again a whole number with a decimal point, and the plan under "added" must not be
    // mixed up with the user's own plan, which is what isVip() goes by.
    server.answer.body = R"({"added":{"plan":"month","days":30.0},"user":{"email":"e","plan":"vip"}})";
    const auto [user, plan, days] = run(api.redeem(QStringLiteral("C")));
    QVERIFY(user.isVip());
    QCOMPARE(plan, QStringLiteral("month"));
    QCOMPARE(days, 30);
}

// Follows one client through its token's life, each step starting from the token the last one
// left: none after a pending registration, T1 from the log-in, T2 from the verification, then none
// after log-out.
void TestTarnApi::authPendingAndTokenHandling()
{
    FixtureServer server({200, "application/json", R"({"pending":true})"});
    TarnApi api({server.base()}, &m_nam, std::nullopt, kTiming);
    QCOMPARE(outcomeOf(api.registerAccount(QStringLiteral("e"), QStringLiteral(" pw "))),
             QStringLiteral("email_not_verified/null"));
    QCOMPARE(server.requests.last().target, QByteArray("/auth/register"));
    const auto sent = nlohmann::ordered_json::parse(server.requests.last().body.toStdString());
    // Blanks are part of a password, so they must not be trimmed.
    QCOMPARE(sent.value("password", std::string()), std::string(" pw "));
    QVERIFY(sent.contains("device"));
    QCOMPARE(api.token(), std::nullopt);

    // Only a JSON true counts as pending. The text "yes" does not, so this log-in goes through and
    // its token is stored.
    server.answer.body = R"({"pending":"yes","token":"T1","user":{"email":"e"}})";
    const auto [token, user] = run(api.login(QStringLiteral("e"), QStringLiteral("p")));
    QCOMPARE(token, QStringLiteral("T1"));
    QCOMPARE(api.token(), QStringLiteral("T1"));
    QCOMPARE(user.email, QStringLiteral("e"));

    server.answer.body = R"({"token":"T2","user":{"email":"e"}})";
    run(api.verify(QStringLiteral("e"), QStringLiteral("123456")));
    QCOMPARE(api.token(), QStringLiteral("T2"));
    // The request that fetched T2 was itself still sent with T1; the new token applies from the
    // next request on.
    QCOMPARE(server.requests.last().headers.value("authorization"), QByteArray("Bearer T1"));

    // Account deletion keeps the log-in when it fails, log-out drops it even then.
    server.answer = {403, "application/json", R"({"error":"wrong_password"})"};
    QCOMPARE(outcomeOf(api.deleteAccount(QStringLiteral("x"))), QStringLiteral("wrong_password/403"));
    QCOMPARE(api.token(), QStringLiteral("T2"));
    server.answer = html502();
    QCOMPARE(outcomeOf(api.logout()), QStringLiteral("network/null"));
    QCOMPARE(api.token(), std::nullopt);

    server.answer = {200, "application/json", "{}"};
    // The log-out above removed the token, so a new one is needed to see that a deletion which
    // succeeds drops it.
    api.setToken(QStringLiteral("T3"));
    run(api.deleteAccount(QStringLiteral("x")));
    QCOMPARE(api.token(), std::nullopt);
}

// An answer that is a JSON object but lacks the expected fields ends as a FormatError, not as an
// ApiException. The message has to name the offending key, which is what these checks look for.
void TestTarnApi::malformedSuccessIsFormatError()
{
    FixtureServer server({200, "application/json", R"({"user":{"plan":"vip"}})"});
    TarnApi api({server.base()}, &m_nam, QStringLiteral("t"), kTiming);
    const QString me = outcomeOf(api.me());
    QVERIFY2(me.startsWith(u"format: ") && me.contains(u"UserInfo") && me.contains(u"\"email\""),
             qPrintable(me));

    server.answer.body = R"({"servers":{}})";
    QVERIFY(outcomeOf(api.servers()).contains(u"\"servers\""));
    // A single element of the wrong kind spoils the whole list; it is not skipped.
    server.answer.body = R"({"plans":[],"methods":["alipay",3]})";
    QVERIFY(outcomeOf(api.plans()).contains(u"\"methods\""));
    // A number sent as text is refused, not converted.
    server.answer.body = R"({"devices":[],"limit":"3"})";
    QVERIFY(outcomeOf(api.devices()).contains(u"\"limit\""));
    server.answer.body = R"({"profile":{"server":"s"}})";
    QCOMPARE(outcomeOf(api.profile(1)), QStringLiteral("format: profile is missing \"port\""));
}

// The guiless main creates a QCoreApplication, which gives the network code its event loop without
// needing a display. The .moc include after it is required because the Q_OBJECT class is defined
// in a source file and not in a header.
QTEST_GUILESS_MAIN(TestTarnApi)
#include "tst_tarn_api.moc"
