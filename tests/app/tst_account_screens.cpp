// The welcome, account and plans screens driven like a user would, through the real root window and
// the development backend: sign-up and log-in, paywall, payment, redeem, devices and deletion.
#include "screen_driver.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// Drives the sign-up, log-in, payment, redeem, device and deletion screens through named items,
// then compares what they show with the app state behind them. Most tests build their own Journey,
// which joins the app fixture to a development backend; changes such as an expiry, a payment or a
// rejection are made on that backend, and the app has to pick them up. Replies come through the
// event loop, so a step that depends on one waits with a QTRY macro before the plain checks that
// follow. The last test swaps in HeldBackend, a small local HTTP server that decides when the
// log-in is answered.
class TestAccountScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    // Qt Test pairs this with welcomeModes by the _data suffix and runs that test once for each
    // row added here.
    void welcomeModes_data();
    void welcomeModes();
    void trialByEmailCode();
    void existingEmailSwitchesToLogIn();
    void expiredAccountPaysThroughThePaywall();
    void rejectedOrderLeadsBack();
    void redeemOnThePaywall();
    void redeemOnTheAccountTab();
    void devicesOverTheLimit();
    void deleteAccountAsksForThePassword();
    void sharedQrOfTheServer();
    void followUpWaitsForNoScreen();
};

namespace {

using namespace screen_driver;

// A backend that holds its answer to a log-in until told to give it, so a screen can go meanwhile.
class HeldBackend
{
public:
    // No port is given, so the system picks a free one and base() reports it.
    HeldBackend()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this]() {
            // One newConnection signal can stand for several queued connections, so the loop
            // drains the queue until nextPendingConnection() returns null.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket]() { read(socket); });
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    // True once the header of a register or log-in request has arrived in full and its socket is
    // parked unanswered.
    bool loginWaiting() const { return !m_held.isEmpty(); }
    void release()
    {
        // The list is emptied before the answers go out, so loginWaiting() turns false at once and
        // a second release() writes to no socket twice.
        for (QTcpSocket *socket : std::exchange(m_held, {}))
            answer(socket,
                   R"({"token":"t0","user":{"email":"held@example.cn","plan":"free","active":true}})");
    }

private:
    // Collects one request per socket and answers it as soon as its header is complete. TCP may
    // deliver the header in pieces, so readyRead can bring several calls here before one gets past
    // the check for the blank line.
    void read(QTcpSocket *socket)
    {
        // A reference into the hash: it holds until the entry is removed at the end, and nothing
        // may be inserted in between.
        QByteArray &request = m_requests[socket];
        request += socket->readAll();
        // Only the blank line after the header counts; the body is not waited for. Body bytes that
        // come later open a new entry, which gets no answer as long as they contain no blank line
        // themselves.
        const qsizetype end = request.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray line = request.left(request.indexOf("\r\n"));
        // Registration is held as well as log-in, because the test submits the welcome form in
        // whichever mode it opens. The held socket stays open, so the client goes on waiting for
        // its reply.
        if (line.startsWith("POST /auth/register") || line.startsWith("POST /auth/login"))
            m_held.append(socket);
        else if (line.startsWith("GET /servers"))
            answer(socket, R"({"servers":[]})");
        else
            answer(socket, R"({"error":"not_found"})", "404 Not Found");
        // Ends the life of the request reference; the request line was copied out, and a held
        // socket lives on in m_held.
        m_requests.remove(socket);
    }
    // Writes a whole HTTP reply and closes. Content-Length is the byte count of the body, 14 for
    // the empty server list, so the client knows where the JSON ends.
    static void answer(QTcpSocket *socket, const QByteArray &body, const QByteArray &status = "200 OK")
    {
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the pending bytes are written, so the reply is not cut short.
        socket->disconnectFromHost();
    }

    // Parent of the accepted sockets, which it deletes with itself; the two containers below only
    // borrow the pointers.
    QTcpServer m_server;
    // Header bytes received so far, by socket, until the request is complete.
    QHash<QTcpSocket *, QByteArray> m_requests;
    // Sockets with a register or log-in request that release() has yet to answer.
    QList<QTcpSocket *> m_held;
};

} // namespace

void TestAccountScreens::initTestCase()
{
    // Done once, before the first test opens a window. The lambda supplies a fixed name, so this
    // source does not depend on the machine the tests run on.
    run(TarnApi::detectDeviceName([] { return QStringLiteral("test-pc"); }));
}

void TestAccountScreens::init()
{
    // Qt drops this setting when a test function ends, so it is set again before each one. The
    // pattern catches messages that begin with a QML resource path, such as a binding error in a
    // screen; other warnings do not fail the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^qrc:/")));
}

void TestAccountScreens::welcomeModes_data()
{
    // The number of clicks on the mode link before the checks: 0 leaves the opening mode, 1 gives
    // the other one, 2 comes back. The last three columns hold message keys, not the displayed
    // words, and the types must match the QFETCH lines.
    QTest::addColumn<int>("switches");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("link");

    QTest::newRow("trial") << 0 << false << "trial_title"
                           << "start_trial"
                           << "switch_to_login";
    QTest::newRow("log-in") << 1 << false << "login_title"
                            << "login"
                            << "switch_to_trial";
    QTest::newRow("back to the trial") << 2 << false << "trial_title"
                                       << "start_trial"
                                       << "switch_to_login";
    QTest::newRow("trial, code step") << 0 << true << "trial_title"
                                      << "start_trial"
                                      << "switch_to_login";
    // Shows that waiting for a code does not throw the form back to its trial mode.
    QTest::newRow("log-in, code step") << 1 << true << "login_title"
                                       << "login"
                                       << "switch_to_trial";
}

void TestAccountScreens::welcomeModes()
{
    QFETCH(int, switches);
    QFETCH(bool, pending);
    QFETCH(QString, title);
    QFETCH(QString, button);
    QFETCH(QString, link);

    Journey j;
    QVERIFY(j.start());
    ShellFixture &f = j.f;
    for (int i = 0; i < switches; ++i)
        QVERIFY(click(f, "welcomeSwitch"));
    // Goes through the state instead of the form, so the code step appears without the test
    // touching the fields. The error is the expected result here: it is what leaves an address
    // pending.
    if (pending)
        QCOMPARE(run(f.state->login(QStringLiteral("modes@example.cn"), kPassword, true)),
                 QStringLiteral("email_not_verified"));

    // Waits for the screen to catch up; the checks after it then compare at once.
    QTRY_COMPARE(text(f, "welcomeTitle"), message(qPrintable(title)));
    QCOMPARE(text(f, "welcomeSubmit"), message(qPrintable(button)));
    QCOMPARE(text(f, "welcomeSwitch"), message(qPrintable(link)));
    QCOMPARE(shown(f, "welcomeCodeStep"), pending);
    if (pending) // the mode link stays usable while a code is awaited
        QVERIFY(click(f, "welcomeSwitch"));
}

void TestAccountScreens::trialByEmailCode()
{
    Journey j;
    QVERIFY(j.start());
    ShellFixture &f = j.f;
    QVERIFY(!shown(f, "welcomeCodeStep"));

    const QString email = QStringLiteral("trial@example.cn");
    // The spaces around the address are deliberate: the state must hold it trimmed, while the
    // field keeps exactly what was typed.
    QVERIFY(type(f, "welcomeEmail", QStringLiteral("  ") + email + QStringLiteral(" ")));
    QVERIFY(type(f, "welcomePassword", kPassword));
    QVERIFY(click(f, "welcomeSubmit"));
    QTRY_VERIFY(shown(f, "welcomeCodeStep"));
    QCOMPARE(f.state->pendingEmail(), email); // trimmed
    QCOMPARE(text(f, "welcomeEmail"), QStringLiteral("  ") + email + QStringLiteral(" "));

    // The code field takes six characters at most.
    QVERIFY(type(f, "codeField", QStringLiteral("12345678")));
    QCOMPARE(text(f, "codeField"), QStringLiteral("123456"));

    const std::optional<QString> code = run(j.backend.codeFor(email));
    // Stops the test if the backend has no code for the address, before the optional is
    // dereferenced below.
    QVERIFY(code);
    QVERIFY(type(f, "codeField", *code));
    QVERIFY(click(f, "codeVerify"));
    QTRY_COMPARE(f.app()->screen(), QStringLiteral("tabs"));
    QCOMPARE(f.app()->selectedTab(), 0);
    QVERIFY(f.state->onTrial());
}

void TestAccountScreens::existingEmailSwitchesToLogIn()
{
    Journey j;
    QVERIFY(j.start());
    ShellFixture &f = j.f;
    const QString email = QStringLiteral("known@example.cn");
    QVERIFY(j.signUp(email));
    // Logging out brings the welcome screen back while the account stays on the backend, so
    // signing up again with the address is refused.
    QCOMPARE(run(f.state->logout()), QString());
    QTRY_COMPARE(f.app()->screen(), QStringLiteral("welcome"));
    QTRY_VERIFY(shown(f, "welcomeSubmit"));

    QVERIFY(type(f, "welcomeEmail", email));
    QVERIFY(type(f, "welcomePassword", kPassword));
    QVERIFY(pressEnter(f, "welcomePassword"));
    // The card turns into the log-in form, keeping both fields and the message.
    QTRY_COMPARE(text(f, "welcomeTitle"), message("login_title"));
    QCOMPARE(text(f, "welcomeError"), message("err_email_taken"));
    QCOMPARE(text(f, "welcomeEmail"), email);
    QCOMPARE(text(f, "welcomePassword"), kPassword);

    // Nothing is typed again, so this log-in succeeds only if the kept fields are really the ones
    // submitted.
    QVERIFY(click(f, "welcomeSubmit"));
    QTRY_COMPARE(f.app()->screen(), QStringLiteral("tabs"));
    QVERIFY(f.state->loggedIn());
}

void TestAccountScreens::expiredAccountPaysThroughThePaywall()
{
    Journey j;
    QVERIFY(j.start());
    ShellFixture &f = j.f;
    const QString email = QStringLiteral("expired@example.cn");
    QVERIFY(j.signUp(email));
    QVERIFY(run(j.backend.expireAccount(email)));
    // The expiry happened on the backend alone; this refresh is how the app learns of it. An empty
    // string means success.
    QCOMPARE(run(f.state->refreshAccount()), QString());
    QCOMPARE(f.app()->screen(), QStringLiteral("plans"));
    QTRY_VERIFY(shown(f, "plansPay"));
    QCOMPARE(text(f, "plansTitle"), message("paywall_title_expired"));
    // An expired account cannot close the plans, so refreshing, logging out, paying and redeeming
    // are its ways on. rejectedOrderLeadsBack checks the opposite case, where the screen was
    // opened by choice.
    QVERIFY(!shown(f, "plansClose"));
    QVERIFY(shown(f, "plansRefresh") && shown(f, "plansLogout"));
    // The popular plan is preselected.
    QCOMPARE(text(f, "plansPay"), QStringLiteral("Pay ¥66"));

    QVERIFY(click(f, "plansPay"));
    QTRY_VERIFY(shown(f, "paymentView"));
    QCOMPARE(text(f, "paymentAmount"), QStringLiteral("¥66.00"));
    // The payer's note must be the one of the current order, both on screen and on the clipboard.
    QCOMPARE(text(f, "paymentNote"), f.state->order()->note);
    QVERIFY(click(f, "paymentCopyNote"));
    QCOMPARE(QGuiApplication::clipboard()->text(), f.state->order()->note);
    QTRY_VERIFY(f.find(QStringLiteral("paymentQr"))->property("status").toInt() == 1); // Image.Ready

    // Saying "paid" confirms nothing: the view only changes to waiting, and the button goes so it
    // cannot be pressed twice.
    QVERIFY(click(f, "paymentPaid"));
    QTRY_VERIFY(shown(f, "paymentWaiting"));
    QVERIFY(!shown(f, "paymentPaid"));

    // The backend marks the order as paid, and the app has to notice without another click.
    QVERIFY(run(j.backend.payOrder(f.state->order()->id)));
    QTRY_VERIFY(shown(f, "successTitle"));
    // Compares only the fixed start: the text, a left-to-right isolate mark (U+2066) and the first
    // two digits of the date. The rest changes with the day of the run.
    QVERIFY(text(f, "successUntil")
                .startsWith(QStringLiteral("Premium until \u2066"
                                           "20")));
    // Read out too, not only drawn.
    QAccessibleInterface *until =
        QAccessible::queryAccessibleInterface(f.find(QStringLiteral("successUntil")));
    QVERIFY(until);
    QCOMPARE(until->text(QAccessible::Name), text(f, "successUntil"));
    QVERIFY(click(f, "successStart"));
    QTRY_COMPARE(f.app()->screen(), QStringLiteral("tabs"));
    // Leaving the success view also drops the finished order.
    QVERIFY(!f.state->order());
}

void TestAccountScreens::rejectedOrderLeadsBack()
{
    Journey j;
    QVERIFY(j.start());
    ShellFixture &f = j.f;
    QVERIFY(j.signUp(QStringLiteral("rejected@example.cn")));
    QVERIFY(j.openAccountTab());
    QVERIFY(click(f, "accountUpgrade"));
    QTRY_VERIFY(shown(f, "plansPay"));
    // This account is still active, so the screen can be closed and offers no refresh, unlike the
    // paywall after an expiry.
    QVERIFY(shown(f, "plansClose"));
    QVERIFY(!shown(f, "plansRefresh"));

    // Choose the yearly plan, then pay.
    QVERIFY(click(f, "plan_year"));
    // The price on the button follows the selected plan, which shows that the click took effect
    // before paying.
    QTRY_COMPARE(text(f, "plansPay"), QStringLiteral("Pay ¥240"));
    QVERIFY(click(f, "plansPay"));
    QTRY_VERIFY(shown(f, "paymentPaid"));
    QVERIFY(click(f, "paymentPaid"));
    QTRY_VERIFY(shown(f, "paymentWaiting"));

    // Refused on the backend while the app is waiting; the view must replace the waiting state by
    // itself and not offer "paid" again.
    QVERIFY(run(j.backend.rejectOrder(f.state->order()->id)));
    QTRY_VERIFY(shown(f, "paymentRejected"));
    QVERIFY(!shown(f, "paymentWaiting"));
    QVERIFY(!shown(f, "paymentPaid"));

    QVERIFY(click(f, "paymentBack"));
    QTRY_VERIFY(shown(f, "plansPay"));
    QCOMPARE(text(f, "plansPay"), QStringLiteral("Pay ¥240")); // the choice survives
    QVERIFY(click(f, "plansClose"));
    QTRY_COMPARE(f.app()->screen(), QStringLiteral("tabs"));
}

void TestAccountScreens::redeemOnThePaywall()
{
    Journey j;
    QVERIFY(j.start());
    ShellFixture &f = j.f;
    const QString email = QStringLiteral("paywall-redeem@example.cn");
    QVERIFY(j.signUp(email));
    QVERIFY(run(j.backend.expireAccount(email)));
    QCOMPARE(run(f.state->refreshAccount()), QString());
    QCOMPARE(f.app()->screen(), QStringLiteral("plans"));
    QVERIFY(run(j.backend.createRedeemCode(QStringLiteral("gift-0002"), QStringLiteral("vip"), 30)));

    // Blank: nothing is sent.
    QVERIFY(click(f, "plansHaveCode"));
    QTRY_VERIFY(shown(f, "plansRedeemField"));
    QVERIFY(type(f, "plansRedeemField", QStringLiteral("  ")));
    QVERIFY(click(f, "plansRedeemConfirm"));
    QTRY_VERIFY(!shown(f, "plansRedeemField"));
    // Confirming a blank code just folds the field away, leaving neither a running operation nor
    // an error.
    QVERIFY(!f.state->busy() && !f.state->error());

    // Sent trimmed, in the case it was typed in; the forced paywall then goes by itself.
    QVERIFY(click(f, "plansHaveCode"));
    QTRY_VERIFY(shown(f, "plansRedeemField"));
    QVERIFY(type(f, "plansRedeemField", QStringLiteral(" gift-0002 ")));
    QVERIFY(click(f, "plansRedeemConfirm"));
    QTRY_COMPARE(f.app()->screen(), QStringLiteral("tabs"));
    QVERIFY(f.state->lastRedeem());
}

void TestAccountScreens::redeemOnTheAccountTab()
{
    Journey j;
    QVERIFY(j.start());
    ShellFixture &f = j.f;
    QVERIFY(j.signUp(QStringLiteral("redeem@example.cn")));
    QVERIFY(j.openAccountTab());
    QVERIFY(run(j.backend.createRedeemCode(QStringLiteral("GIFT-0001"), QStringLiteral("vip"), 30)));

    // A blank code sends nothing.
    QVERIFY(type(f, "accountRedeemField", QStringLiteral("   ")));
    QVERIFY(pressEnter(f, "accountRedeemField"));
    // Checked at once, without waiting: a redeem that had started would already show as busy, as
    // the valid code below does.
    QVERIFY(!f.state->busy());
    QVERIFY(!f.state->error());

    // Enter pressed again while the first redeem runs starts nothing: no "already used".
    QVERIFY(type(f, "accountRedeemField", QStringLiteral(" GIFT-0001 ")));
    QVERIFY(pressEnter(f, "accountRedeemField"));
    // Proves that the first redeem is still running when Enter comes again; otherwise the second
    // press would test nothing.
    QVERIFY(f.state->busy());
    QVERIFY(pressEnter(f, "accountRedeemField"));
    QTRY_VERIFY(shown(f, "accountRedeemResult"));
    QTRY_VERIFY(!f.state->busy());
    QVERIFY(!f.state->error());
    QCOMPARE(text(f, "accountRedeemResult"), QStringLiteral("Added 30 days of VIP."));
    // Success empties the field, while a refused code further down stays in it.
    QCOMPARE(text(f, "accountRedeemField"), QString());

    // Used again: the message, and the code stays for correction.
    QVERIFY(type(f, "accountRedeemField", QStringLiteral("GIFT-0001")));
    QVERIFY(click(f, "accountRedeemButton"));
    QTRY_COMPARE(text(f, "accountRedeemError"), message("err_code_already_used"));
    QVERIFY(!shown(f, "accountError")); // said once, under the field
    QCOMPARE(text(f, "accountRedeemField"), QStringLiteral("GIFT-0001"));
    // The earlier success line must go, or it would stand beside the new failure.
    QVERIFY(!shown(f, "accountRedeemResult"));

    // A single day is said in the singular.
    QVERIFY(run(j.backend.createRedeemCode(QStringLiteral("GIFT-0002"), QStringLiteral("vip"), 1)));
    QVERIFY(type(f, "accountRedeemField", QStringLiteral("GIFT-0002")));
    QVERIFY(click(f, "accountRedeemButton"));
    QTRY_VERIFY(shown(f, "accountRedeemResult"));
    QCOMPARE(text(f, "accountRedeemResult"), QStringLiteral("Added 1 day of VIP."));
}

void TestAccountScreens::devicesOverTheLimit()
{
    Journey j;
    QVERIFY(j.start());
    ShellFixture &f = j.f;
    const QString email = QStringLiteral("devices@example.cn");
    QVERIFY(j.signUp(email));
    QVERIFY(run(j.backend.signInElsewhere(email, kPassword, QStringLiteral("Android Pixel"))));
    QVERIFY(run(j.backend.signInElsewhere(email, kPassword, QStringLiteral("iPad"))));
    QVERIFY(j.openAccountTab());
    // The other sign-ins happened on the backend, so the list is out of date until refreshed. This
    // PC and the two others make 3 of 3.
    QVERIFY(click(f, "accountRefresh"));
    QTRY_COMPARE(text(f, "accountDevicesTitle"), QStringLiteral("Signed-in devices (3/3)"));
    QCOMPARE(f.state->devices().size(), 3);

    // This PC has no button; another device can be signed out.
    int buttons = 0;
    for (const DeviceInfo &device : f.state->devices()) {
        QQuickItem *row = f.find(QStringLiteral("device_") + device.id);
        QVERIFY(row);
        QCOMPARE(row->property("iconName").toString(), device.name.startsWith(u"Android")
                                                           ? QStringLiteral("smartphone")
                                                           : QStringLiteral("laptop"));
        QQuickItem *remove = nullptr;
        // The button has the same object name in every row, so the search stays inside this one. A
        // hidden button counts as absent.
        for (QQuickItem *child : row->findChildren<QQuickItem *>()) {
            if (child->objectName() == u"deviceRemove" && child->isVisible())
                remove = child;
        }
        // Holds both ways: the current device must have no button, and the others must have one.
        QCOMPARE(remove == nullptr, device.current);
        buttons += remove ? 1 : 0;
    }
    // Three devices less the current one.
    QCOMPARE(buttons, 2);

    // A fourth device signs this PC, the oldest, out: Refresh then shows the log-in form.
    QVERIFY(run(j.backend.signInElsewhere(email, kPassword, QStringLiteral("Laptop"))));
    QVERIFY(click(f, "accountRefresh"));
    // Either place is accepted: the log-in button on the account tab or the welcome screen.
    QTRY_VERIFY(shown(f, "accountLogin") || f.app()->screen() == u"welcome");
    QVERIFY(!f.state->loggedIn());
}

void TestAccountScreens::deleteAccountAsksForThePassword()
{
    Journey j;
    QVERIFY(j.start());
    ShellFixture &f = j.f;
    QVERIFY(j.signUp(QStringLiteral("delete@example.cn")));
    QVERIFY(j.openAccountTab());

    QVERIFY(click(f, "accountDelete"));
    QTRY_VERIFY(shown(f, "deletePassword"));
    QVERIFY(type(f, "deletePassword", QStringLiteral("wrong password")));
    QVERIFY(click(f, "deleteConfirm"));
    // Refused: said in the dialog, which stays open with the password for correction.
    QTRY_COMPARE(text(f, "deleteError"), message("err_wrong_password"));
    // A wrong password must not end the session.
    QVERIFY(f.state->loggedIn());
    QCOMPARE(text(f, "deletePassword"), QStringLiteral("wrong password"));
    QVERIFY(!shown(f, "accountError"));
    // Escape is sent to the window, as a user would press it, and closes the dialog without
    // deleting anything.
    QTest::keyClick(f.window(), Qt::Key_Escape);
    QTRY_VERIFY(!shown(f, "deletePassword"));
    QVERIFY(!f.state->error()); // closing the dialog leaves its failure behind

    QVERIFY(click(f, "accountDelete"));
    QTRY_VERIFY(shown(f, "deletePassword"));
    QCOMPARE(text(f, "deletePassword"), QString()); // nothing kept from before
    QVERIFY(type(f, "deletePassword", kPassword));
    QVERIFY(click(f, "deleteConfirm"));
    // Deletion also logs the app out, and that must not leave an error behind.
    QTRY_VERIFY(!f.state->loggedIn());
    QVERIFY(!f.state->error());
}

void TestAccountScreens::sharedQrOfTheServer()
{
    Journey j;
    QVERIFY(j.start());
    ShellFixture &f = j.f;
    QVERIFY(j.signUp(QStringLiteral("share@example.cn")));
    QVERIFY(j.openAccountTab());
    QTRY_VERIFY(shown(f, "accountShare"));
    QVERIFY(click(f, "accountShare"));
    QTRY_VERIFY(shown(f, "shareQr"));
    QQuickItem *qr = f.find(QStringLiteral("shareQr"));
    // The image loads asynchronously, so the item can be visible before its picture is ready.
    QTRY_COMPARE(qr->property("status").toInt(), 1); // Image.Ready
    QVERIFY(qr->property("paintedWidth").toReal() <= 220);
    QVERIFY(!shown(f, "shareQrFailed"));
    // Read before copying, because the copy button closes the dialog that shows the link.
    const QString link = text(f, "shareLink");
    QVERIFY(link.startsWith(QStringLiteral("vless://")));
    QVERIFY(click(f, "shareCopy"));
    QTRY_VERIFY(!shown(f, "shareQr"));
    QCOMPARE(QGuiApplication::clipboard()->text(), link);

    QVERIFY(click(f, "accountSubscription"));
    // The clipboard still holds the server link from the previous step, so the test waits for the
    // new content instead of comparing at once.
    QTRY_VERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("/sub/")));
}

void TestAccountScreens::followUpWaitsForNoScreen()
{
    // The log-in answers only after the welcome screen has gone for the settings: its follow-ups
    // (clearing the password, loading the plans loudly) belong to the screen and leave no trace, no
    // warning and no error (this backend refuses the plans).
    HeldBackend held;
    // Declared after the backend and so destroyed before it: the server outlives the app that
    // talks to it.
    ShellFixture f;
    QVERIFY(f.start(QStringLiteral("en"), {held.base()}));
    QVERIFY(type(f, "welcomeEmail", QStringLiteral("held@example.cn")));
    QVERIFY(type(f, "welcomePassword", kPassword));
    QVERIFY(click(f, "welcomeSubmit"));
    // The request must have reached the server before the screen is dismissed, or the test would
    // not cover a log-in under way.
    QTRY_VERIFY(held.loginWaiting());
    f.app()->dismissWelcome();
    // Waits until the item can no longer be found, not merely hidden, so the reply arrives with no
    // form left to receive it.
    QTRY_VERIFY(!f.find(QStringLiteral("welcomeSubmit"), false));

    held.release();
    QTRY_VERIFY(f.state->loggedIn());
    QTRY_VERIFY(!f.state->busy());
    // A fixed wait, because there is no change to wait for: the state is already idle, and a QTRY
    // check would pass before a late follow-up had its chance to start. A QML warning in that time
    // fails the test through init().
    QTest::qWait(200); // the follow-up runs after the operation's end
    QVERIFY(!f.state->busy());
    QVERIFY(!f.state->error());
}

// Supplies main(). The include below is needed because a class with Q_OBJECT is defined in this
// source file, not in a header.
QTEST_MAIN(TestAccountScreens)
#include "tst_account_screens.moc"
