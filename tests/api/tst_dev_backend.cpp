/*
 * Runs TarnApi against live development backends, from sign-up through orders, gift codes and
 * devices to the deletion of the account. The slots form one story and are not independent: Qt
 * Test runs them in the order of their declaration, and they share one backend, one account and
 * `m_token`. signUpAndTrial() earns the first token, devices() replaces it once that session has
 * been signed out, and deleteAccount() ends the account. autoPay() and storeOutlivesARestart()
 * start backends of their own, because they need other arguments.
 */
#include "api/tarn_api.h"

#include "common/dev_backend.h"
#include "task_runner.h"

#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using task_runner::outcomeOf;
using task_runner::run;
using Json = nlohmann::ordered_json;

namespace {

const QString kEmail = QStringLiteral("mei@example.cn");
const QString kPassword = QStringLiteral("correct horse 8");

using Backend = DevBackend;

} // namespace

// A slot that is moved changes what the later ones find. After expiredAccessAndUpdates(), for
// example, the shared account no longer has access to profiles, and after deleteAccount() it
// cannot log in.
class TestDevBackend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void signUpAndTrial();
    void serversAndProfiles();
    void buyPlan();
    void openOrderLimitAndRejection();
    void redeemCodes();
    void devices();
    void expiredAccessAndUpdates();
    void codeAttempts();
    void deleteAccount();
    void autoPay();
    void outputHoldsNoSecrets();
    void storeOutlivesARestart();

private:
    // Each call makes a client with a token of its own, so several clients in one test act as
    // separate devices. They share `m_nam`.
    TarnApi api(std::optional<QString> token = std::nullopt)
    {
        return TarnApi({m_backend->base()}, &m_nam, std::move(token));
    }

    // Reaches the backend's `/_dev/` routes through a client without a token. An error answer is
    // thrown as an ApiException, so a preparation that failed is not passed over.
    Json dev(const QString &method, const QString &path, std::optional<Json> body = std::nullopt)
    {
        TarnApi plain = api();
        return run(plain._send(method, path, std::move(body)));
    }

    // Takes the place of the mailbox by asking the backend for the code. The address is joined to
    // the query as it stands, so it must not hold a character such as `&`.
    QString codeFor(const QString &email)
    {
        return QString::fromStdString(
            dev(QStringLiteral("GET"), QStringLiteral("/_dev/code?email=") + email)["code"]
                .get<std::string>());
    }

    QNetworkAccessManager m_nam;
    std::unique_ptr<Backend> m_backend;
    // The session that the later slots go on with; empty until signUpAndTrial() has got that far.
    QString m_token;
    // Passwords and tokens gathered along the way, which outputHoldsNoSecrets() looks for in the
    // backend's output.
    QStringList m_secrets;
};

void TestDevBackend::initTestCase()
{
    // expiredAccessAndUpdates() expects exactly these two values back from appLatest(), so they
    // must change together.
    m_backend = std::make_unique<Backend>(
        QStringList{"--latest-version", "1.3.0", "--download", "/download/TarnVPN-1.3.0.exe"});
    QVERIFY2(!m_backend->base().isEmpty(), "the backend did not report its port");
    // The name has to be set before the first sign-in, because devices() expects the backend to
    // list that session as "Windows · journey".
    run(TarnApi::detectDeviceName([] { return QStringLiteral("journey"); }));
    m_secrets << kPassword;
}

void TestDevBackend::cleanupTestCase()
{
    m_backend.reset();
}

void TestDevBackend::signUpAndTrial()
{
    TarnApi client = api();
    QCOMPARE(outcomeOf(client.registerAccount(QStringLiteral("not-an-address"), kPassword)),
             QStringLiteral("invalid_email/400"));
    QCOMPARE(outcomeOf(client.registerAccount(kEmail, QStringLiteral("short"))),
             QStringLiteral("password_too_short/400"));
    // A null status marks an outcome that came without an HTTP error: the account waits for its
    // code, and the client gets no token. Logging in at this stage ends the same way.
    QCOMPARE(outcomeOf(client.registerAccount(kEmail, kPassword)), QStringLiteral("email_not_verified/null"));
    QCOMPARE(client.token(), std::nullopt);
    QCOMPARE(outcomeOf(client.login(kEmail, kPassword)), QStringLiteral("email_not_verified/null"));
    QCOMPARE(outcomeOf(client.me()), QStringLiteral("login_required/401"));

    const QString code = codeFor(kEmail);
    QCOMPARE(code.size(), 6);
    // A fixed wrong code could by chance be the right one, so the second choice is used when the
    // code is 000000.
    const QString wrong = code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
    QCOMPARE(outcomeOf(client.verify(kEmail, wrong)), QStringLiteral("invalid_code/400"));
    run(client.resendCode(kEmail));
    // The code is asked for again, since the resend may have replaced the one read above.
    const auto [token, user] = run(client.verify(kEmail, codeFor(kEmail)));
    QCOMPARE(client.token(), token);
    QCOMPARE(user.email, kEmail);
    QCOMPARE(user.plan, QStringLiteral("free"));
    QVERIFY(user.active);
    QVERIFY(user.expiresAt);
    const qint64 trialSeconds = QDateTime::currentDateTimeUtc().secsTo(*user.expiresAt);
    // The trial is 3 days, 259200 seconds; the 120 allow for the time between the backend setting
    // the end and this reading of the clock.
    QVERIFY(qAbs(trialSeconds - 3 * 86400) < 120);
    m_token = token;
    m_secrets << token;

    QCOMPARE(outcomeOf(client.registerAccount(kEmail, kPassword)), QStringLiteral("email_taken/409"));
    QCOMPARE(outcomeOf(client.login(kEmail, QStringLiteral("wrong password"))),
             QStringLiteral("wrong_email_or_password/401"));
    // The whole record is compared, its expiry included, so verify() and me() must describe the
    // account alike.
    QCOMPARE(run(client.me()), user);
}

void TestDevBackend::serversAndProfiles()
{
    TarnApi client = api(m_token);
    const QList<ServerEntry> servers = run(client.servers());
    QVERIFY(servers.size() >= 4);
    const auto locked =
        std::count_if(servers.begin(), servers.end(), [](const ServerEntry &s) { return s.locked; });
    // Both kinds must be present: the search for `premium` below is dereferenced without a test
    // and relies on at least one locked server.
    QVERIFY(locked > 0 && locked < servers.size());
    QVERIFY(std::any_of(servers.begin(), servers.end(), [](const ServerEntry &s) { return !s.address; }));

    const ServerEntry open = *std::find_if(servers.begin(), servers.end(),
                                           [](const ServerEntry &s) { return !s.locked && s.address; });
    const ServerEntry premium =
        *std::find_if(servers.begin(), servers.end(), [](const ServerEntry &s) { return s.locked; });
    const VpnProfile profile = run(client.profile(*open.id));
    QVERIFY(!profile.uuid.isEmpty());
    QCOMPARE(profile.fingerprint, QStringLiteral("chrome"));
    // Not every open server needs a hysteria2 part, but one must have it. The test for `locked`
    // comes first, as the profile of a locked server would throw vip_required.
    QVERIFY(std::any_of(servers.begin(), servers.end(), [&](const ServerEntry &s) {
        return !s.locked && run(client.profile(*s.id)).hysteria2.has_value();
    }));
    // Three refusals stay apart: 403 for a server that exists but is locked, 404 for an unknown
    // id, and 401 without a log-in.
    QCOMPARE(outcomeOf(client.profile(*premium.id)), QStringLiteral("vip_required/403"));
    QCOMPARE(outcomeOf(client.profile(9999)), QStringLiteral("not_found/404"));
    QCOMPARE(outcomeOf(api().servers()), QStringLiteral("login_required/401"));

    for (const bool global : {false, true}) {
        const ShareInfo share = run(client.share(*open.id, global));
        // The link must carry the same uuid as the profile fetched above, in both modes.
        QVERIFY(share.link.startsWith(QStringLiteral("vless://") + profile.uuid + u'@'));
        const QString prefix = QStringLiteral("data:image/png;base64,");
        QVERIFY(share.qr.startsWith(prefix));
        QImage image;
        // fromBase64() skips characters it does not know, so a prefix left in place would garble
        // the image data without an error at that point. The text is therefore cut first.
        QVERIFY(image.loadFromData(QByteArray::fromBase64(share.qr.mid(prefix.size()).toLatin1()), "PNG"));
        QVERIFY(image.width() > 100 && image.width() == image.height());
    }
    QCOMPARE(outcomeOf(client.share(*premium.id, false)), QStringLiteral("vip_required/403"));

    const QString subscription = run(client.subscription());
    QVERIFY(subscription.startsWith(m_backend->base() + u'/'));
}

void TestDevBackend::buyPlan()
{
    TarnApi client = api(m_token);
    const auto [plans, methods] = run(client.plans());
    // The third value is the price in cents, which comes back as `amountCents`: 6600 for the
    // quarter ordered below. The comparison also fixes the order of the plans.
    QCOMPARE(plans, (QList<PlanInfo>{{QStringLiteral("month"), 30, 2500, false},
                                     {QStringLiteral("quarter"), 90, 6600, true},
                                     {QStringLiteral("year"), 365, 24000, false}}));
    QCOMPARE(methods, (QStringList{"alipay", "wechat"}));
    QCOMPARE(outcomeOf(client.createOrder(QStringLiteral("decade"), QStringLiteral("alipay"))),
             QStringLiteral("invalid_plan/400"));
    QCOMPARE(outcomeOf(client.createOrder(QStringLiteral("month"), QStringLiteral("paypal"))),
             QStringLiteral("invalid_method/400"));

    // Read before paying, because the 90 days are added to the end of the running trial and not to
    // today: about 3 days left become about 93.
    const UserInfo before = run(client.me());
    const OrderInfo order = run(client.createOrder(QStringLiteral("quarter"), QStringLiteral("alipay")));
    QCOMPARE(order.amountCents, 6600);
    QCOMPARE(order.method, QStringLiteral("alipay"));
    QVERIFY(!order.note.isEmpty() && order.note.size() <= 8);
    QVERIFY(!order.claimed && !order.paid());
    QVERIFY(order.status != u"rejected");

    // A claim is just the user's word. The order stays unpaid, even when read again, until the pay
    // route below confirms it.
    const OrderInfo claimed = run(client.claimOrder(order.id));
    QVERIFY(claimed.claimed && !claimed.paid());
    QVERIFY(!run(client.order(order.id)).first.paid());

    dev(QStringLiteral("POST"), QStringLiteral("/_dev/orders/%1/pay").arg(order.id));
    const auto [paid, user] = run(client.order(order.id));
    QVERIFY(paid.paid());
    QVERIFY(user.isVip());
    QVERIFY(user.active);
    QVERIFY(qAbs(before.expiresAt->addDays(90).secsTo(*user.expiresAt)) < 5);

    const QList<ServerEntry> servers = run(client.servers());
    QVERIFY(std::none_of(servers.begin(), servers.end(), [](const ServerEntry &s) { return s.locked; }));
    // run() throws if any profile is still refused, so this loop checks that the purchase opened
    // the servers for use and not in the list alone.
    for (const ServerEntry &server : servers)
        run(client.profile(*server.id));
    // An unknown token is turned away as not logged in, and learns nothing about whether the order
    // exists.
    QCOMPARE(outcomeOf(api(QStringLiteral("stranger")).order(order.id)),
             QStringLiteral("login_required/401"));
}

void TestDevBackend::openOrderLimitAndRejection()
{
    TarnApi client = api(m_token);
    QList<OrderInfo> open;
    // The order paid in buyPlan() no longer counts as open, so three new ones fit and the fourth
    // is refused.
    for (int i = 0; i < 3; ++i)
        open << run(client.createOrder(QStringLiteral("month"), QStringLiteral("wechat")));
    QCOMPARE(outcomeOf(client.createOrder(QStringLiteral("month"), QStringLiteral("wechat"))),
             QStringLiteral("too_many_open_orders/429"));
    // A set folds equal notes into one, so a size of 3 means that all three differ.
    QCOMPARE(QSet<QString>({open[0].note, open[1].note, open[2].note}).size(), 3);

    dev(QStringLiteral("POST"), QStringLiteral("/_dev/orders/%1/reject").arg(open[0].id));
    QCOMPARE(run(client.order(open[0].id)).first.status, QStringLiteral("rejected"));
    // The rejection brought the open orders from three to two, so this one is accepted again;
    // otherwise run() would throw.
    run(client.createOrder(QStringLiteral("year"), QStringLiteral("alipay")));
    QCOMPARE(outcomeOf(client.order(123456)), QStringLiteral("not_found/404"));
}

void TestDevBackend::redeemCodes()
{
    TarnApi client = api(m_token);
    // The code has to be created first. Its 30 days are the number that redeem() reports below.
    dev(QStringLiteral("POST"), QStringLiteral("/_dev/redeem-codes"),
        Json{{"code", "GIFT-30"}, {"plan", "month"}, {"days", 30}});
    const UserInfo before = run(client.me());
    const auto [user, plan, days] = run(client.redeem(QStringLiteral("GIFT-30")));
    QCOMPARE(plan, QStringLiteral("month"));
    QCOMPARE(days, 30);
    // As with a purchase, the days are added to the present end of access.
    QVERIFY(qAbs(before.expiresAt->addDays(30).secsTo(*user.expiresAt)) < 5);
    // A used code and an unknown one are told apart: 409 for the first, 400 for the second.
    QCOMPARE(outcomeOf(client.redeem(QStringLiteral("GIFT-30"))), QStringLiteral("code_already_used/409"));
    QCOMPARE(outcomeOf(client.redeem(QStringLiteral("NO-SUCH-CODE"))), QStringLiteral("invalid_code/400"));
}

void TestDevBackend::devices()
{
    TarnApi first = api(m_token);
    // Left non-const because std::tie fills the same two variables again further down.
    auto [list, limit] = run(first.devices());
    QCOMPARE(limit, 3);
    // The sessions so far come to one: refused log-ins made none, and the clients of the earlier
    // slots reused `m_token`.
    QCOMPARE(list.size(), 1);
    QVERIFY(list[0].current);
    QCOMPARE(list[0].name, QString::fromUtf8("Windows \u00b7 journey"));

    // Two more sign-ins fill the limit; a fourth signs the oldest device out.
    TarnApi second = api(), third = api(), fourth = api();
    run(second.login(kEmail, kPassword));
    run(third.login(kEmail, kPassword));
    QCOMPARE(run(first.devices()).first.size(), 3);
    run(fourth.login(kEmail, kPassword));
    m_secrets << *second.token() << *third.token() << *fourth.token();
    QCOMPARE(outcomeOf(first.me()), QStringLiteral("login_required/401"));

    std::tie(list, limit) = run(fourth.devices());
    QCOMPARE(list.size(), 3);
    QCOMPARE(std::count_if(list.begin(), list.end(), [](const DeviceInfo &d) { return d.current; }), 1);
    const DeviceInfo other =
        *std::find_if(list.begin(), list.end(), [](const DeviceInfo &d) { return !d.current; });
    // The counts that follow need `other` to be the second sign-in: without it, third and fourth
    // remain (2), and after third logs out, fourth alone (1). Were it third, that log-out would
    // have no session left to end.
    run(fourth.removeDevice(other.id));
    QCOMPARE(run(fourth.devices()).first.size(), 2);
    QCOMPARE(outcomeOf(fourth.removeDevice(other.id)), QStringLiteral("not_found/404"));

    run(third.logout());
    QCOMPARE(third.token(), std::nullopt);
    QCOMPARE(run(fourth.devices()).first.size(), 1);
    // The first token died with its session, so the later slots go on with this one.
    m_token = *fourth.token();
}

void TestDevBackend::expiredAccessAndUpdates()
{
    TarnApi client = api(m_token);
    dev(QStringLiteral("POST"), QStringLiteral("/_dev/users/expire"), Json{{"email", kEmail.toStdString()}});
    // Expiry ends the access but not the session: me() still answers, with `active` false.
    const UserInfo user = run(client.me());
    QVERIFY(!user.active);
    // The account has bought a plan, so the refusal must name the expiry and not vip_required.
    QCOMPARE(outcomeOf(client.profile(1)), QStringLiteral("subscription_expired/403"));

    const Json latest = run(client.appLatest());
    QCOMPARE(latest.value("version", std::string()), std::string("1.3.0"));
    QCOMPARE(latest.value("windows", std::string()), std::string("/download/TarnVPN-1.3.0.exe"));
    QCOMPARE(client.qrUrl(QStringLiteral("wechat")), m_backend->base() + QStringLiteral("/pay-qr/wechat"));

    // These are fetched by plain requests without an Authorization header, so they must be open to
    // someone who is not logged in.
    QNetworkAccessManager nam;
    for (const QString &path : {QStringLiteral("/pay-qr/alipay"), QStringLiteral("/pay-qr/wechat")}) {
        QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(m_backend->base() + path)));
        // The reply makes progress only while the event loop runs, which QTRY_VERIFY sees to while
        // it waits.
        QTRY_VERIFY(reply->isFinished());
        QImage image;
        QVERIFY(image.loadFromData(reply->readAll(), "PNG"));
        reply->deleteLater();
    }
    for (const char *path : {"/guide", "/get", "/help", "/ios"}) {
        QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(m_backend->base() + path)));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        // Just the start is compared, since a charset may follow the type.
        QVERIFY(reply->header(QNetworkRequest::ContentTypeHeader).toString().startsWith(u"text/html"));
        reply->deleteLater();
    }
}

void TestDevBackend::codeAttempts()
{
    // Uses an account of its own, so the spent attempts do not touch the shared one.
    TarnApi client = api();
    const QString email = QStringLiteral("tries@example.cn");
    QCOMPARE(outcomeOf(client.registerAccount(email, kPassword)), QStringLiteral("email_not_verified/null"));
    const QString code = codeFor(email);
    const QString wrong = code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
    for (int i = 0; i < 5; ++i)
        QCOMPARE(outcomeOf(client.verify(email, wrong)), QStringLiteral("invalid_code/400"));
    // Five wrong tries use up the code: the sixth is refused although it is right. A new code from
    // resendCode() makes verification possible again.
    QCOMPARE(outcomeOf(client.verify(email, code)), QStringLiteral("too_many_attempts/429"));
    run(client.resendCode(email));
    run(client.verify(email, codeFor(email)));
    QVERIFY(client.token());
    m_secrets << *client.token();
}

void TestDevBackend::deleteAccount()
{
    TarnApi client = api(m_token);
    QCOMPARE(outcomeOf(client.deleteAccount(QStringLiteral("not it"))), QStringLiteral("wrong_password/403"));
    // A refused deletion must leave the client logged in, since the account still exists.
    QCOMPARE(client.token(), m_token);
    run(client.deleteAccount(kPassword));
    QCOMPARE(client.token(), std::nullopt);
    // A second client tries the old token, which shows that the session has ended at the backend
    // and was not just forgotten by the first client.
    QCOMPARE(outcomeOf(api(m_token).me()), QStringLiteral("login_required/401"));
    // A deleted address gets the same answer as a wrong password.
    QCOMPARE(outcomeOf(client.login(kEmail, kPassword)), QStringLiteral("wrong_email_or_password/401"));
}

void TestDevBackend::autoPay()
{
    Backend backend({"--auto-pay", "0"});
    QVERIFY(!backend.base().isEmpty());
    // api(), dev() and codeFor() all talk to `m_backend`, so this backend needs clients built by
    // hand.
    TarnApi client({backend.base()}, &m_nam);
    const QString email = QStringLiteral("auto@example.cn");
    QCOMPARE(outcomeOf(client.registerAccount(email, kPassword)), QStringLiteral("email_not_verified/null"));
    TarnApi devClient({backend.base()}, &m_nam);
    const Json code =
        run(devClient._send(QStringLiteral("GET"), QStringLiteral("/_dev/code?email=") + email));
    run(client.verify(email, QString::fromStdString(code["code"].get<std::string>())));
    const OrderInfo order = run(client.createOrder(QStringLiteral("month"), QStringLiteral("alipay")));
    // Even with a delay of 0 the order must stay unpaid until it is claimed; the payment then
    // arrives without a call to the pay route.
    QVERIFY(!run(client.order(order.id)).first.paid());
    run(client.claimOrder(order.id));
    QTRY_VERIFY_WITH_TIMEOUT(run(client.order(order.id)).first.paid(), 10000);
    QVERIFY(run(client.me()).isVip());

    // A delay too long for a timer is refused at start, not silently never paid.
    for (const char *delay : {"-1", "86401", "3000000"}) {
        QProcess refused;
        // TARN_BIN_DIR must name the folder that holds the backend. Without it the program is not
        // found and waitForFinished() returns false.
        refused.start(qEnvironmentVariable("TARN_BIN_DIR") + QStringLiteral("/tarn-dev-backend"),
                      {"--port", "0", "--auto-pay", delay});
        QVERIFY2(refused.waitForFinished(10000), delay);
        QCOMPARE(refused.exitCode(), 2);
    }
}

void TestDevBackend::outputHoldsNoSecrets()
{
    const QString output = m_backend->output();
    // Shows first that output was captured at all; with empty output the search for secrets below
    // would pass without meaning anything.
    QVERIFY(output.contains(QStringLiteral("code for ") + kEmail));
    for (const QString &secret : std::as_const(m_secrets))
        QVERIFY2(!output.contains(secret), "a password or token was printed");
}

void TestDevBackend::storeOutlivesARestart()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("backend.json"));
    const QString email = QStringLiteral("kept@example.cn");
    auto backend = std::make_unique<Backend>(QStringList{"--store", file});
    QVERIFY(!backend->base().isEmpty());
    TarnApi client({backend->base()}, &m_nam);
    QCOMPARE(outcomeOf(client.registerAccount(email, kPassword)), QStringLiteral("email_not_verified/null"));
    TarnApi plain({backend->base()}, &m_nam);
    const Json code = run(plain._send(QStringLiteral("GET"), QStringLiteral("/_dev/code?email=") + email));
    const auto [token, user] =
        run(client.verify(email, QString::fromStdString(code["code"].get<std::string>())));
    // Written within a moment, readable by the user alone.
    QTRY_VERIFY([&]() {
        QFile written(file);
        return written.open(QIODevice::ReadOnly) && written.readAll().contains("kept@example.cn");
    }());
    // The mask picks the read bits of group and others; the owner's own bits are not judged.
    QCOMPARE(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    // The first process has to end before the next one opens the same file.
    backend.reset();

    // Started again on the same file: the session still holds, and the password still logs in.
    backend = std::make_unique<Backend>(QStringList{"--store", file});
    QVERIFY(!backend->base().isEmpty());
    TarnApi again({backend->base()}, &m_nam, token);
    QCOMPARE(run(again.me()).email, email);
    TarnApi fresh({backend->base()}, &m_nam);
    QCOMPARE(run(fresh.login(email, kPassword)).second.email, email);

    // A file that does not read stops the backend with the reason, rather than starting it empty.
    backend.reset();
    QFile broken(file);
    QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // This is valid JSON of the wrong shape, a number for `accounts`, so being parseable is not
    // enough for the file to be accepted.
    broken.write("{\"accounts\": 1}");
    broken.close();
    QProcess process;
    process.start(qEnvironmentVariable("TARN_BIN_DIR") + QStringLiteral("/tarn-dev-backend"),
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--store"), file});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardError().contains("cannot read"));
}

// A QCoreApplication is enough: it gives the network its event loop, and QImage decodes PNG data
// without a display.
QTEST_GUILESS_MAIN(TestDevBackend)
#include "tst_dev_backend.moc"
