// The tray as a desktop's panel sees it: an X server (the test runs under xvfb-run) and a session
// bus of its own with a StatusNotifierWatcher on it. The icon registers, its menu is exported in
// the language given and follows a change of language, and each item does what it says.
#include "app/tray.h"

#include "i18n/catalogue.h"
#include "shell_fixture.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// The panel's side: icons register here. Lives in a thread of its own, so that it answers while
// the test's thread waits.
class Watcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const
    {
        QMutexLocker lock(&m_mutex);
        return m_items;
    }

    // Run in the watcher's own thread, where its bus adaptor is made. On a connection of its own,
    // as a panel is another program: the tray's calls then go through the bus.
    static QDBusConnection bus()
    {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("panel"));
    }
    Q_INVOKABLE bool publish()
    {
        QDBusConnection bus = Watcher::bus();
        return bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                  QDBusConnection::ExportScriptableContents |
                                      QDBusConnection::ExportAllProperties) &&
               bus.registerService(kWatcher);
    }
    Q_INVOKABLE void unpublish()
    {
        QDBusConnection bus = Watcher::bus();
        bus.unregisterService(kWatcher);
        bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    }

public slots:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString &serviceOrPath, const QDBusMessage &message)
    {
        QMutexLocker lock(&m_mutex);
        m_items << (serviceOrPath.startsWith(u'/') ? message.service() : serviceOrPath);
    }
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString &) {}

private:
    mutable QMutex m_mutex;
    QStringList m_items;
};

struct MenuEntry
{
    int id = 0;
    QString label;
    bool separator = false;
};

// The top level of a com.canonical.dbusmenu layout: (u (i a{sv} av)).
QList<MenuEntry> entriesOf(const QDBusMessage &reply)
{
    QList<MenuEntry> entries;
    if (reply.arguments().size() < 2)
        return entries;
    const QDBusArgument root = reply.arguments().at(1).value<QDBusArgument>();
    int id = 0;
    QVariantMap properties;
    root.beginStructure();
    root >> id >> properties;
    root.beginArray();
    while (!root.atEnd()) {
        QDBusVariant child;
        root >> child;
        const QDBusArgument item = child.variant().value<QDBusArgument>();
        MenuEntry entry;
        QVariantMap itemProperties;
        item.beginStructure();
        item >> entry.id >> itemProperties;
        item.endStructure();
        entry.label = itemProperties.value(QStringLiteral("label")).toString();
        entry.separator = itemProperties.value(QStringLiteral("type")).toString() == u"separator";
        entries << entry;
    }
    root.endArray();
    root.endStructure();
    return entries;
}

} // namespace

class TestTray : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void menuIsExportedInTheLanguage();
    void itemsAct();
    void shellMakesItOnceTheScreenIsUp();

public slots:
    // A panel reads the menu again when told that its items changed.
    void onItemsChanged() { ++m_itemsChanged; }

private:
    // Called without blocking: the tray answers on this thread, which the wait keeps turning.
    QDBusMessage call(const QString &path, const QString &interface, const QString &method,
                      const QVariantList &arguments);
    QList<MenuEntry> menu();

    QThread m_panel;
    Watcher *m_watcher = nullptr;
    std::unique_ptr<Tray> m_tray;
    QString m_item;
    QString m_menuPath;
    int m_itemsChanged = 0;
};

QDBusMessage TestTray::call(const QString &path, const QString &interface, const QString &method,
                            const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_item, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(message);
    if (!QTest::qWaitFor([&pending]() { return pending.isFinished(); }, 5000))
        return {};
    return pending.reply();
}

QList<MenuEntry> TestTray::menu()
{
    const QDBusMessage path =
        call(QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.freedesktop.DBus.Properties"),
             QStringLiteral("Get"), {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
    m_menuPath = path.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    if (m_menuPath.isEmpty())
        return {};
    return entriesOf(call(m_menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"),
                          {0, -1, QStringList()}));
}

void TestTray::initTestCase()
{
    m_watcher = new Watcher;
    m_watcher->moveToThread(&m_panel);
    connect(&m_panel, &QThread::finished, m_watcher, &QObject::deleteLater);
    m_panel.start();
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    bool published = false;
    QMetaObject::invokeMethod(m_watcher, &Watcher::publish, Qt::BlockingQueuedConnection, &published);
    QVERIFY(published);

    QVERIFY(Tray::desktopHasTray());
    m_tray = std::make_unique<Tray>();
    QVERIFY(m_tray->available());
    // Shown once its menu has its texts.
    QTest::qWait(100);
    QCOMPARE(m_watcher->items(), QStringList());
    m_tray->setLanguage(QStringLiteral("fr"));
    m_tray->setConnectText(i18n::tr(QStringLiteral("fr"), QStringLiteral("tray_connect")));
    QTRY_COMPARE(m_watcher->items().size(), 1);
    m_item = m_watcher->items().constFirst();
}

void TestTray::cleanupTestCase()
{
    m_tray.reset();
    if (m_watcher)
        QMetaObject::invokeMethod(m_watcher, &Watcher::unpublish, Qt::BlockingQueuedConnection);
    m_panel.quit();
    m_panel.wait();
}

void TestTray::menuIsExportedInTheLanguage()
{
    const auto labels = [this]() {
        QStringList result;
        for (const MenuEntry &entry : menu())
            result << (entry.separator ? QStringLiteral("—") : entry.label);
        return result;
    };
    const auto expected = [](const QString &lang, const QString &connectKey) {
        return QStringList{i18n::tr(lang, QStringLiteral("tray_show")), i18n::tr(lang, connectKey),
                           QStringLiteral("—"), i18n::tr(lang, QStringLiteral("tray_quit"))};
    };
    QCOMPARE(labels(), expected(QStringLiteral("fr"), QStringLiteral("tray_connect")));

    // A change of language renames the items in place, and says so; the connect item follows the state.
    QVERIFY(QDBusConnection::sessionBus().connect(
        m_item, m_menuPath, QStringLiteral("com.canonical.dbusmenu"),
        QStringLiteral("ItemsPropertiesUpdated"), this, SLOT(onItemsChanged())));
    m_tray->setLanguage(QStringLiteral("zh"));
    m_tray->setConnectText(i18n::tr(QStringLiteral("zh"), QStringLiteral("tray_disconnect")));
    QTRY_COMPARE(labels(), expected(QStringLiteral("zh"), QStringLiteral("tray_disconnect")));
    QTRY_VERIFY(m_itemsChanged > 0);
    QCOMPARE(m_watcher->items().size(), 1);
}

void TestTray::itemsAct()
{
    const QList<MenuEntry> entries = menu();
    QCOMPARE(entries.size(), 4);
    QSignalSpy open(m_tray.get(), &Tray::openRequested);
    QSignalSpy toggle(m_tray.get(), &Tray::toggleRequested);
    QSignalSpy quit(m_tray.get(), &Tray::quitRequested);
    const QList<const QSignalSpy *> spies{&open, &toggle, nullptr, &quit};
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (!spies[i])
            continue;
        call(m_menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"),
             {entries[i].id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
        QTRY_COMPARE(spies[i]->count(), 1);
    }
    QCOMPARE(open.count() + toggle.count() + quit.count(), 3);
}

// The shell's own icon: with the window on screen it waits until the first screen can be used; a
// start in the tray has it at once; closing the window before it is made makes it, and the window
// goes to it rather than the program quitting.
void TestTray::shellMakesItOnceTheScreenIsUp()
{
    const QStringList backend{QStringLiteral("https://api.example.test")};
    const auto loaded = [&backend](ShellFixture &f, bool windowShown) {
        f.makeState(QStringLiteral("en"), backend);
        Shell::Options options = f.shellOptions();
        options.tray = true;
        f.shell = std::make_unique<Shell>(options);
        if (!f.shell->load())
            return false;
        if (windowShown)
            f.window()->show();
        f.shell->attach(f.state.get());
        return true;
    };

    ShellFixture onScreen;
    QVERIFY(loaded(onScreen, true));
    QVERIFY(!onScreen.shell->tray());
    QSignalSpy shown(onScreen.shell.get(), &Shell::screensShown);
    QVERIFY(onScreen.screensShown());
    QVERIFY(!onScreen.shell->tray());
    QVERIFY(shown.wait(5000));
    QVERIFY(onScreen.shell->tray());
    QVERIFY(onScreen.shell->tray()->available());

    ShellFixture inTray;
    QVERIFY(loaded(inTray, false));
    QVERIFY(inTray.shell->tray());

    ShellFixture closedEarly;
    QVERIFY(loaded(closedEarly, true));
    QVERIFY(!closedEarly.shell->tray());
    closedEarly.window()->close();
    QVERIFY(closedEarly.shell->tray());
    QVERIFY(!closedEarly.window()->isVisible());
    QVERIFY(closedEarly.exits.isEmpty());
}

int main(int argc, char **argv)
{
    // The tray comes from a desktop's platform, not from the offscreen one the other tests use.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // The shell's windows are drawn by the software renderer, as in the other tests on a real X
    // server: no OpenGL driver is loaded.
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    QGuiApplication app(argc, argv);
    TestTray test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tray.moc"
