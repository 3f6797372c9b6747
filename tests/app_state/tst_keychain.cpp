// The operating system's credential store through QtKeychain: on a session bus with a Secret
// Service the token is kept there; without one every call reports the store unavailable, quickly.
#include "app_home.h"

#include <QElapsedTimer>
#include <QTest>

class TestKeychain : public QObject
{
    Q_OBJECT

private slots:
    void keepsTheToken();
};

void TestKeychain::keepsTheToken()
{
    const bool expected = qEnvironmentVariable("TARN_EXPECT_KEYCHAIN") == u"1";
    const auto store = CredentialStore::system();
    const QString key =
        TokenStore::entryKeyFor(QStringLiteral("/test/%1").arg(QCoreApplication::applicationPid()));
    QElapsedTimer clock;
    clock.start();

    QCOMPARE(test_support::run(store->write(key, QStringLiteral("tok-123"))), expected);
    const CredentialAnswer answer = test_support::run(store->read(key));
    if (expected) {
        QCOMPARE(answer.kind, CredentialAnswer::Found);
        QCOMPARE(answer.secret, QStringLiteral("tok-123"));
        QVERIFY(test_support::run(store->remove(key)));
        QCOMPARE(test_support::run(store->read(key)).kind, CredentialAnswer::Missing);
    } else {
        QCOMPARE(answer.kind, CredentialAnswer::Unavailable);
        QVERIFY(clock.elapsed() < 10000);
    }
}

QTEST_GUILESS_MAIN(TestKeychain)
#include "tst_keychain.moc"
