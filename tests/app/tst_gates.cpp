// The root's pure decisions: which screen fills the window (in gate order), whether the plans
// screen can be closed, rail or bottom bar by width, what closing the window does, the tray's
// tooltip, and when the tray says that a connection ended.
#include "app/gates.h"
#include "i18n/catalogue.h"

#include <QTest>

using gates::Screen;

// Checks plain functions from the gates namespace by passing in flags, a width or a status and
// comparing what comes back, with no window or application state built. Most checks come in pairs:
// a slot ending in _data fills a table, and Qt Test runs the slot of the same name once for each
// row. Screen and CoreStatus are declared as metatypes because the tables carry them as column
// values. Rows share no state, so one can be added or moved without touching the others.
Q_DECLARE_METATYPE(Screen)
Q_DECLARE_METATYPE(CoreStatus)

class TestGates : public QObject
{
    Q_OBJECT

private slots:
    void screen_data();
    void screen();
    void navigationByWidth_data();
    void navigationByWidth();
    void closeAction();
    void trayTooltip_data();
    void trayTooltip();
    void endedNotice_data();
    void endedNotice();
};

// The first seven columns are the inputs, the last two the expected results. Several rows set more
// than one flag on purpose, to pin which gate wins when two apply.
void TestGates::screen_data()
{
    QTest::addColumn<bool>("starting");
    QTest::addColumn<bool>("hasBackend");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("dismissed");
    QTest::addColumn<bool>("needsPayment");
    QTest::addColumn<bool>("upgrade");
    QTest::addColumn<bool>("order");
    QTest::addColumn<Screen>("expected");
    QTest::addColumn<bool>("closable");

    // starting backend loggedIn dismissed needsPayment upgrade order
    QTest::newRow("starting comes before every gate")
        << true << true << true << false << true << true << true << Screen::Start << false;
    QTest::newRow("visitor with a backend")
        << false << true << false << false << false << false << false << Screen::Welcome << true;
    // Upgrade and order are both set, yet a visitor who has not dismissed the welcome still gets
    // Welcome: account gates wait behind it.
    QTest::newRow("welcome comes before the paywall")
        << false << true << false << false << false << true << true << Screen::Welcome << true;
    QTest::newRow("visitor who left the welcome")
        << false << true << false << true << false << false << false << Screen::Tabs << true;
    QTest::newRow("no backend skips the welcome")
        << false << false << false << false << false << false << false << Screen::Tabs << true;
    // With no backend the welcome is passed over even though dismissed is false, so the upgrade
    // flag alone decides and gives Plans.
    QTest::newRow("no backend, straight to the paywall test")
        << false << false << false << false << false << true << false << Screen::Plans << true;
    QTest::newRow("plan active") << false << true << true << false << false << false << false << Screen::Tabs
                                 << true;
    QTest::newRow("upgrade asked") << false << true << true << false << false << true << false
                                   << Screen::Plans << true;
    QTest::newRow("plan expired: no way back")
        << false << true << true << false << true << false << false << Screen::Plans << false;
    // needsPayment outweighs upgrade: either one leads to Plans, but an expired account must not
    // gain a way out by also asking to upgrade.
    QTest::newRow("expired and upgrade asked")
        << false << true << true << false << true << true << false << Screen::Plans << false;
    // The order flag alone keeps Plans up, with upgrade already false. It does not lock the
    // screen, so closable stays true.
    QTest::newRow("order held after the close")
        << false << true << true << false << false << false << true << Screen::Plans << true;
    QTest::newRow("expired after leaving the welcome")
        << false << true << true << true << true << false << false << Screen::Plans << false;
}

void TestGates::screen()
{
    // QFETCH looks a column up by the variable's name and type, so a rename or type change here
    // must be matched in the addColumn calls; a mismatch shows only at run time.
    QFETCH(bool, starting);
    QFETCH(bool, hasBackend);
    QFETCH(bool, loggedIn);
    QFETCH(bool, dismissed);
    QFETCH(bool, needsPayment);
    QFETCH(bool, upgrade);
    QFETCH(bool, order);
    QFETCH(Screen, expected);
    QFETCH(bool, closable);

    // Filled by position with seven bools, so swapping two would still compile and test the wrong
    // gate. Keep this order in step with the fields of gates::Inputs.
    const gates::Inputs in{starting, hasBackend, loggedIn, dismissed, needsPayment, upgrade, order};
    QCOMPARE(gates::chooseScreen(in), expected);
    // Checked for every row, not just those that expect Plans; the Tabs and Welcome rows expect
    // true.
    QCOMPARE(gates::plansClosable(in), closable);
}

void TestGates::navigationByWidth_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("rail");
    QTest::newRow("380, the narrowest window") << 380.0 << false;
    QTest::newRow("719") << 719.0 << false;
    // Widths are fractional: rounding 719.5 to 720 before comparing would wrongly give the rail.
    QTest::newRow("719.5") << 719.5 << false;
    QTest::newRow("720") << 720.0 << true;
    QTest::newRow("1000, the first size") << 1000.0 << true;
}

void TestGates::navigationByWidth()
{
    QFETCH(double, width);
    QFETCH(bool, rail);
    QCOMPARE(gates::usesRail(width), rail);
}

void TestGates::closeAction()
{
    QCOMPARE(gates::closeAction(true), gates::CloseAction::Hide);
    // Without a tray a hidden window could never come back.
    QCOMPARE(gates::closeAction(false), gates::CloseAction::Quit);
}

void TestGates::trayTooltip_data()
{
    QTest::addColumn<CoreStatus>("status");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("expected");
    // Holds the menu item's translated text, not its catalogue key.
    QTest::addColumn<QString>("connectItem");
    QTest::addColumn<int>("reconnectAttempt");
    QTest::newRow("connected") << CoreStatus::connected << "en"
                               << "Tarn VPN - Connected"
                               << "Disconnect" << 0;
    QTest::newRow("disconnected") << CoreStatus::disconnected << "en"
                                  << "Tarn VPN - Not connected"
                                  << "Connect" << 0;
    QTest::newRow("connecting reads as not connected, the item cancels") << CoreStatus::connecting << "en"
                                                                         << "Tarn VPN - Not connected"
                                                                         << "Disconnect" << 0;
    QTest::newRow("error reads as not connected") << CoreStatus::error << "en"
                                                  << "Tarn VPN - Not connected"
                                                  << "Connect" << 0;
    QTest::newRow("connected, Chinese") << CoreStatus::connected << "zh"
                                        << "Tarn VPN - 已连接" << i18n::tr("zh", "btn_disconnect") << 0;
    // A reconnect under way shows as connecting, so the item stops it.
    QTest::newRow("reconnecting") << CoreStatus::connecting << "en"
                                  << "Tarn VPN - Reconnecting… (attempt 3)"
                                  << "Disconnect" << 3;
    // A two-digit attempt in a right-to-left language: the number 12 must land inside the
    // translated sentence.
    QTest::newRow("reconnecting, Arabic")
        << CoreStatus::connecting << "ar"
        << "Tarn VPN - جارٍ إعادة الاتصال… (المحاولة 12)" << i18n::tr("ar", "btn_disconnect") << 12;
}

void TestGates::trayTooltip()
{
    QFETCH(CoreStatus, status);
    QFETCH(QString, lang);
    QFETCH(QString, expected);
    QFETCH(QString, connectItem);
    QFETCH(int, reconnectAttempt);
    QCOMPARE(gates::trayTooltip(status, lang, QString(), reconnectAttempt), expected);
    // The key depends on the status alone, so the attempt count changes the tooltip but never the
    // item: connecting gives Disconnect with attempt 0 and with 3.
    QCOMPARE(i18n::tr(lang, gates::trayConnectKey(status)), connectItem);
}

void TestGates::endedNotice_data()
{
    QTest::addColumn<CoreStatus>("before");
    QTest::addColumn<CoreStatus>("now");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("expected"); // empty: no message

    QTest::newRow("the engine died") << CoreStatus::connected << CoreStatus::error << false << true
                                     << "tray_lost_engine";
    // Same change of status as the next row; only loggedIn differs, and it picks the account
    // message over the general one.
    QTest::newRow("signed out elsewhere")
        << CoreStatus::connected << CoreStatus::disconnected << false << false << "tray_lost_account";
    QTest::newRow("ended by something else")
        << CoreStatus::connected << CoreStatus::disconnected << false << true << "tray_lost";
    // Differs from the row above only in busy, which silences the message because the user's own
    // action is under way.
    QTest::newRow("the user disconnected")
        << CoreStatus::connected << CoreStatus::disconnected << true << true << "";
    QTest::newRow("the user logged out")
        << CoreStatus::connected << CoreStatus::disconnected << true << false << "";
    QTest::newRow("a connect that failed")
        << CoreStatus::connecting << CoreStatus::error << true << true << "";
    // Not busy, but the status has not changed, so nothing ended and nothing is said.
    QTest::newRow("still connected") << CoreStatus::connected << CoreStatus::connected << false << true << "";
}

void TestGates::endedNotice()
{
    QFETCH(CoreStatus, before);
    QFETCH(CoreStatus, now);
    QFETCH(bool, busy);
    QFETCH(bool, loggedIn);
    QFETCH(QString, expected);
    // No value becomes an empty string, which compares equal to the "" in the table, so one column
    // covers both outcomes.
    QCOMPARE(gates::endedNotice(before, now, busy, loggedIn).value_or(QString()), expected);
}

// Runs on a core application without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestGates)
#include "tst_gates.moc"
