// Where a failure is said: at the window's first size, a new error is inside the visible part of
// its page or dialog the first time, it shows only where its action was started, and moving on to
// another screen or tab takes it away.
#include "screen_driver.h"

#include <QRegularExpression>
#include <QTest>

using namespace screen_driver;

class TestErrorsInView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void codeStepAndItsErrorInView();
    void redeemErrorUnderItsField();
    void deleteErrorInItsDialog();
    void welcomeErrorStaysBehind();
};

void TestErrorsInView::initTestCase()
{
    run(TarnApi::detectDeviceName([] { return QStringLiteral("test-pc"); }));
}

void TestErrorsInView::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^qrc:/")));
}

void TestErrorsInView::codeStepAndItsErrorInView()
{
    Journey j;
    QVERIFY(j.start(false));
    ShellFixture &f = j.f;
    const QString typed = QStringLiteral("first@example.cn");
    QVERIFY(type(f, "welcomeEmail", typed));
    QVERIFY(type(f, "welcomePassword", kPassword));
    QVERIFY(pressEnter(f, "welcomePassword"));
    QTRY_VERIFY(shown(f, "welcomeCodeStep"));
    // The step opens with its confirm button in view, and the address stays as typed.
    QTRY_VERIFY(inView(f, "codeVerify"));
    QCOMPARE(text(f, "welcomeEmail"), typed);

    QVERIFY(type(f, "codeField", QStringLiteral("000000")));
    QVERIFY(pressEnter(f, "codeField"));
    QTRY_COMPARE(text(f, "welcomeError"), message("err_invalid_code"));
    QTRY_VERIFY(inView(f, "welcomeError"));
    QCOMPARE(text(f, "welcomeEmail"), typed);
}

void TestErrorsInView::redeemErrorUnderItsField()
{
    Journey j;
    QVERIFY(j.start(false));
    ShellFixture &f = j.f;
    QVERIFY(j.signUp(QStringLiteral("redeem-view@example.cn")));
    QVERIFY(j.openAccountTab());

    QVERIFY(type(f, "accountRedeemField", QStringLiteral("NOT-A-CODE")));
    QVERIFY(pressEnter(f, "accountRedeemField"));
    QTRY_COMPARE(text(f, "accountRedeemError"), message("err_invalid_code"));
    QTRY_VERIFY(inView(f, "accountRedeemError"));
    QVERIFY(!shown(f, "accountError"));

    // Home does not show it, and coming back it is gone.
    f.app()->go(0);
    QTRY_VERIFY(shown(f, "statusLine"));
    QVERIFY(!shown(f, "homeError"));
    QVERIFY(!f.state->error());
    QVERIFY(j.openAccountTab());
    QVERIFY(!shown(f, "accountRedeemError"));
}

void TestErrorsInView::deleteErrorInItsDialog()
{
    Journey j;
    QVERIFY(j.start(false));
    ShellFixture &f = j.f;
    QVERIFY(j.signUp(QStringLiteral("delete-view@example.cn")));
    QVERIFY(j.openAccountTab());

    QQuickItem *deleteButton = f.find(QStringLiteral("accountDelete"));
    QVERIFY(deleteButton);
    QVERIFY(QMetaObject::invokeMethod(deleteButton, "clicked"));
    QTRY_VERIFY(shown(f, "deletePassword"));
    QVERIFY(type(f, "deletePassword", QStringLiteral("not it")));
    QVERIFY(pressEnter(f, "deletePassword"));
    QTRY_COMPARE(text(f, "deleteError"), message("err_wrong_password"));
    QVERIFY(inView(f, "deleteError"));
    QVERIFY(shown(f, "deletePassword"));
}

void TestErrorsInView::welcomeErrorStaysBehind()
{
    Journey j;
    QVERIFY(j.start(false));
    ShellFixture &f = j.f;
    QCOMPARE(run(f.state->login(QStringLiteral("gear@example.cn"), kPassword, true)),
             QStringLiteral("email_not_verified"));
    QTRY_VERIFY(shown(f, "codeField"));
    QVERIFY(type(f, "codeField", QStringLiteral("000000")));
    QVERIFY(pressEnter(f, "codeField"));
    QTRY_VERIFY(shown(f, "welcomeError"));

    QVERIFY(click(f, "welcomeSettings"));
    QTRY_COMPARE(f.app()->screen(), QStringLiteral("tabs"));
    QVERIFY(!f.state->error());
    f.app()->go(0);
    QTRY_VERIFY(shown(f, "statusLine"));
    QVERIFY(!shown(f, "homeError"));
}

QTEST_MAIN(TestErrorsInView)
#include "tst_errors_in_view.moc"
