// Following the desktop's light/dark setting through the portal on a real session bus (the test
// runs under its own dbus-run-session): the first answer, later changes, and no portal at all.
#include "app/system_theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

namespace {

// Where the fake answers and what it calls itself. SystemTheme has to look in the same place, and
// withoutPortal relies on nobody holding this name.
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
// Q_CLASSINFO in FakePortal repeats this name as a literal, so the two change together: Read is
// exported under that one, SettingChanged is sent under this one.
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

// Answers Read as the desktop portal does; older portals wrap the value in a second variant.
class FakePortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    uint scheme = 0;
    bool wrappedTwice = false;
    int reads = 0;

    bool publish()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The object goes up before the name is claimed, so whoever finds the service finds Read
        // there too. If the path is taken, && leaves the name unclaimed.
        return bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
               bus.registerService(kService);
    }

    // Gives name and path back, so the next data row can publish again.
    ~FakePortal() override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(kService);
        bus.unregisterObject(kPath);
    }

    // Sends the signal by hand, with the value inside a variant. It leaves scheme alone: a later
    // Read would still give the old value.
    void announce(const QString &group, const QString &key, uint value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        QDBusConnection::sessionBus().send(signal);
    }

public slots:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        ++reads;
        if (group != u"org.freedesktop.appearance" || key != u"color-scheme")
            return QDBusVariant(QString());
        const QDBusVariant value(scheme);
        // With wrappedTwice the reader gets a variant holding a variant holding the number, so 1
        // must be unwrapped twice before it counts as dark.
        return wrappedTwice ? QDBusVariant(QVariant::fromValue(value)) : value;
    }
};

} // namespace

class TestSystemTheme : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstAnswer_data();
    void firstAnswer();
    void followsChanges();
    void withoutPortal();
};

void TestSystemTheme::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "runs under dbus-run-session");
}

void TestSystemTheme::firstAnswer_data()
{
    QTest::addColumn<uint>("scheme");
    QTest::addColumn<bool>("wrappedTwice");
    QTest::addColumn<bool>("dark");
    QTest::newRow("no preference") << 0u << false << false;
    QTest::newRow("prefers dark") << 1u << false << true;
    QTest::newRow("prefers light") << 2u << false << false;
    QTest::newRow("prefers dark, older portal") << 1u << true << true;
    QTest::newRow("unknown value") << 7u << false << false;
}

void TestSystemTheme::firstAnswer()
{
    QFETCH(uint, scheme);
    QFETCH(bool, wrappedTwice);
    QFETCH(bool, dark);

    FakePortal portal;
    portal.scheme = scheme;
    portal.wrappedTwice = wrappedTwice;
    QVERIFY(portal.publish());

    SystemTheme theme;
    QCOMPARE(theme.dark(), false); // asked without waiting for the answer
    QTRY_COMPARE(portal.reads, 1);
    QTRY_COMPARE(theme.dark(), dark);
    // In the rows that expect false, the comparison above passes before any answer has arrived,
    // since dark() starts as false. The pause lets a late answer show itself.
    QTest::qWait(20);
    QCOMPARE(theme.dark(), dark);
}

void TestSystemTheme::followsChanges()
{
    FakePortal portal;
    portal.scheme = 2;
    QVERIFY(portal.publish());
    SystemTheme theme;
    QSignalSpy changes(&theme, &SystemTheme::darkChanged);
    QTRY_COMPARE(portal.reads, 1);

    portal.announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1);
    QTRY_COMPARE(theme.dark(), true);
    // Other settings of the portal change nothing.
    portal.announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 0);
    portal.announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 2);
    // A change that must not happen gives nothing to wait for, hence a fixed pause. Either
    // announcement, if taken for the colour scheme, would have turned dark off.
    QTest::qWait(100);
    QCOMPARE(theme.dark(), true);
    portal.announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2);
    QTRY_COMPARE(theme.dark(), false);
    // One change to dark and one back. The first answer, 2, and the two foreign settings must add
    // none.
    QCOMPARE(changes.count(), 2);
}

void TestSystemTheme::withoutPortal()
{
    SystemTheme theme;
    QTest::qWait(200);
    QCOMPARE(theme.dark(), false);
}

QTEST_GUILESS_MAIN(TestSystemTheme)
#include "tst_system_theme.moc"
