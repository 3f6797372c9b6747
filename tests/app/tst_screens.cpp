// The home, connections and logs screens in the real window over a real application state, the
// development backend and the engine stand-in: what they show before, during and after a
// connection, that nothing moves or polls while the window is hidden, and the engine's failures.
#include "shell_fixture.h"

#include "dev_backend_process.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <functional>

using test_support::run;

class TestScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void acrossAConnection();
    void whileConnecting();
    void engineFailures_data();
    void engineFailures();

private:
    bool signUp(ShellFixture &f, const QString &email);
    QString text(ShellFixture &f, const char *name) { return textOf(f.find(QString::fromLatin1(name))); }
    static QString textOf(QObject *item) { return item ? item->property("text").toString() : QString(); }
    static QString accessibleName(QObject *item);
    // A non-visual object (model, timer) of the screens, hidden or not.
    static QObject *child(ShellFixture &f, const char *name)
    {
        return childIn(f.window()->contentItem(), name);
    }
    static QObject *childIn(QQuickItem *item, const char *name)
    {
        for (QObject *object : item->children()) {
            if (object->objectName() == QLatin1String(name))
                return object;
        }
        for (QQuickItem *inner : item->childItems()) {
            if (QObject *found = childIn(inner, name))
                return found;
        }
        return nullptr;
    }

    std::unique_ptr<DevBackendProcess> m_backend;
    int m_accounts = 0;
};

void TestScreens::initTestCase()
{
    run(TarnApi::detectDeviceName([] { return QStringLiteral("test-pc"); }));
    m_backend = std::make_unique<DevBackendProcess>(qEnvironmentVariable("TARN_BIN_DIR"));
    QVERIFY(!m_backend->base().isEmpty());
}

void TestScreens::init()
{
    // A broken binding or a missing type in the screens is a failure, not a line in the log.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^qrc:/")));
}

void TestScreens::cleanup()
{
    for (const char *name :
         {"FAKE_ENGINE_SYNTHETIC_CONNECTIONS", "FAKE_ENGINE_EXIT_CODE", "FAKE_ENGINE_LINES"})
        qunsetenv(name);
}

bool TestScreens::signUp(ShellFixture &f, const QString &email)
{
    if (run(f.state->login(email, QStringLiteral("correct horse 8"), true)) !=
        QLatin1String("email_not_verified"))
        return false;
    const std::optional<QString> code = run(m_backend->codeFor(email));
    return code && run(f.state->verifyCode(*code)).isEmpty() && f.app()->screen() == QLatin1String("tabs");
}

QString TestScreens::accessibleName(QObject *item)
{
    QAccessibleInterface *face = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return face ? face->text(QAccessible::Name) : QString();
}

void TestScreens::acrossAConnection()
{
    ShellFixture f;
    QVERIFY(f.start(QStringLiteral("en"), {m_backend->base()}));
    QVERIFY(signUp(f, QStringLiteral("screens%1@example.cn").arg(++m_accounts)));
    f.app()->go(0);
    // The tabs are made when they first come up, which may take a turn of the event loop.
    QObject *home = nullptr;
    QTRY_VERIFY((home = f.find(QStringLiteral("homePage"))) != nullptr);
    QTRY_VERIFY(home->property("active").toBool());

    // Disconnected: still, and the toggles take choices.
    QCOMPARE(text(f, "statusLine"), QStringLiteral("Not connected"));
    QCOMPARE(text(f, "statusHint"), QStringLiteral("Tap to connect"));
    QCOMPARE(accessibleName(f.find(QStringLiteral("connectButton"))), QStringLiteral("Connect"));
    QObject *button = f.find(QStringLiteral("connectControl"));
    QVERIFY(button);
    QTRY_VERIFY(!f.state->busy()); // the sign-up's follow-ups spin the ring while they run
    QVERIFY(!button->property("clockRunning").toBool());
    QVERIFY(!f.find(QStringLiteral("connectHalo")));
    QVERIFY(f.find(QStringLiteral("detectOff")));
    QVERIFY(f.find(QStringLiteral("modeToggle"))->property("accepting").toBool());
    QVERIFY(f.find(QStringLiteral("trialBanner")));

    // Connected with traffic: the halo breathes, the clock counts, the check starts at once.
    qputenv("FAKE_ENGINE_SYNTHETIC_CONNECTIONS", "5");
    QCOMPARE(run(f.state->toggleConnect()), QString());
    QTRY_COMPARE(f.state->property("status").toString(), QStringLiteral("connected"));
    QCOMPARE(text(f, "statusLine"), QStringLiteral("Connected"));
    QCOMPARE(accessibleName(f.find(QStringLiteral("connectButton"))), QStringLiteral("Disconnect"));
    QVERIFY(f.find(QStringLiteral("detectChecking")));
    QVERIFY(button->property("clockRunning").toBool());
    QVERIFY(f.find(QStringLiteral("connectHalo")));
    QVERIFY(f.find(QStringLiteral("detectRefresh")));
    QVERIFY(!f.find(QStringLiteral("modeToggle"))->property("accepting").toBool());
    QVERIFY(!f.find(QStringLiteral("routeToggle"))->property("accepting").toBool());
    QTRY_VERIFY(
        QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(text(f, "statusHint")).hasMatch());
    QObject *connectedClock = child(f, "connectedClock");
    QVERIFY(connectedClock && connectedClock->property("running").toBool());

    // Hidden: nothing moves, nothing polls.
    f.window()->hide();
    QTRY_VERIFY(!home->property("active").toBool());
    QVERIFY(!button->property("clockRunning").toBool());
    QVERIFY(!connectedClock->property("running").toBool());
    f.window()->show();
    QTRY_VERIFY(home->property("active").toBool());
    QVERIFY(button->property("clockRunning").toBool());

    // Seen but left alone, the halo settles after a few breaths; the pointer wakes it.
    QTRY_VERIFY_WITH_TIMEOUT(!button->property("clockRunning").toBool(), 15000);
    QCOMPARE(button->property("breath").toDouble(), 0.0);
    QTest::mouseMove(f.window(), QPoint(500, 300));
    QTest::mouseMove(f.window(), QPoint(520, 320));
    QTRY_VERIFY(button->property("clockRunning").toBool());

    // Connections: the title counts all, the search filters; closing all empties the list.
    f.app()->go(1);
    QTRY_VERIFY(!button->property("clockRunning").toBool()); // home is no longer seen
    QObject *connections = child(f, "connectionsModel");
    QVERIFY(connections);
    QTRY_COMPARE(connections->property("totalCount").toInt(), 5);
    QCOMPARE(f.find(QStringLiteral("connectionsHeader"))->property("title").toString(),
             QStringLiteral("Connections (5)"));
    f.find(QStringLiteral("connectionsSearch"))->setProperty("text", QStringLiteral("  EXAMPLE.COM "));
    QTRY_COMPARE(connections->property("count").toInt(), 2);
    QCOMPARE(f.find(QStringLiteral("connectionsHeader"))->property("title").toString(),
             QStringLiteral("Connections (5)"));
    {
        // The list makes the rows of a new query at its next layout, not when the count changes.
        QQuickItem *list = f.find(QStringLiteral("connectionsList"));
        QVERIFY(list);
        const auto rowMade = [list](int index) {
            QQuickItem *row = nullptr;
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row),
                                      Q_ARG(int, index));
            return row != nullptr;
        };
        QTRY_VERIFY(rowMade(0) && rowMade(1));
        // Tab from the search goes through the rows shown, in their order, and to no row that is
        // not shown.
        const auto *rows = qobject_cast<QAbstractItemModel *>(connections);
        QVERIFY(rows);
        const int hostPort = rows->roleNames().key("hostPort");
        QStringList expected;
        for (int i = 0; i < rows->rowCount(); ++i)
            expected.append(QStringLiteral("Close ") + rows->data(rows->index(i, 0), hostPort).toString());
        QStringList reached;
        f.find(QStringLiteral("connectionsSearch"))->forceActiveFocus();
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(f.window(), Qt::Key_Tab);
            QQuickItem *focused = f.window()->activeFocusItem();
            if (!focused || focused->objectName() != u"connectionClose")
                break;
            QVERIFY(focused->isVisible());
            reached.append(accessibleName(focused));
        }
        QCOMPARE(reached, expected);

        // A row's close button, reached by Tab, shows its ring and its tooltip; Space, Enter and
        // a screen reader's press each close that row's connection, and so does a click.
        f.find(QStringLiteral("connectionsSearch"))->setProperty("text", QString());
        QTRY_COMPARE(connections->property("count").toInt(), 5);
        const auto firstClose = [&f]() -> QQuickItem * {
            f.find(QStringLiteral("connectionsSearch"))->forceActiveFocus();
            QTest::keyClick(f.window(), Qt::Key_Tab);
            QQuickItem *focused = f.window()->activeFocusItem();
            return focused && focused->objectName() == u"connectionClose" ? focused : nullptr;
        };
        const auto tipOpened = [](QQuickItem *button) {
            const QList<QObject *> parts = button->findChildren<QObject *>();
            return std::any_of(parts.begin(), parts.end(), [](QObject *part) {
                return part->inherits("QQuickToolTip") && part->property("opened").toBool();
            });
        };
        QQuickItem *close = nullptr;
        QTRY_VERIFY((close = firstClose()) != nullptr);
        const QList<QQuickItem *> parts = close->findChildren<QQuickItem *>();
        QVERIFY(std::any_of(parts.begin(), parts.end(), [](QQuickItem *part) {
            return part->property("shown").toBool() && part->isVisible(); // the focus ring
        }));
        QTRY_VERIFY(tipOpened(close));
        const std::function<void(QQuickItem *)> presses[] = {
            [&f](QQuickItem *) { QTest::keyClick(f.window(), Qt::Key_Space); },
            [&f](QQuickItem *) { QTest::keyClick(f.window(), Qt::Key_Return); },
            [](QQuickItem *button) {
                QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
                QVERIFY(face && face->role() == QAccessible::Button && face->actionInterface());
                face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            },
            [&f](QQuickItem *button) {
                const QPoint middle = button->mapToScene(QPointF(20, 20)).toPoint();
                QTest::mouseMove(f.window(), middle);
                QTest::mouseClick(f.window(), Qt::LeftButton, {}, middle);
            }};
        for (int i = 0; i < 4; ++i) {
            QTRY_VERIFY((close = firstClose()) != nullptr);
            const QString name = accessibleName(close);
            presses[i](close);
            QTRY_COMPARE(connections->property("totalCount").toInt(), 4 - i);
            // The row, put aside for reuse, gave up the focus: nothing unseen takes the keys.
            QQuickItem *focused = f.window()->activeFocusItem();
            QVERIFY(!focused || focused->isVisible());
            QTRY_VERIFY((close = firstClose()) != nullptr && accessibleName(close) != name);
        }
        // The rows put aside are out of the accessibility tree and the focus chain.
        QStringList buttons;
        const std::function<void(QAccessibleInterface *)> collect = [&](QAccessibleInterface *face) {
            for (int i = 0; face && i < face->childCount(); ++i) {
                QAccessibleInterface *child = face->child(i);
                if (child && child->object() && child->object()->objectName() == u"connectionClose")
                    buttons.append(child->text(QAccessible::Name));
                collect(child);
            }
        };
        collect(QAccessible::queryAccessibleInterface(f.find(QStringLiteral("connectionsPage"))));
        QCOMPARE(buttons, QStringList{accessibleName(close)});
        QTest::keyClick(f.window(), Qt::Key_Tab);
        QVERIFY(f.window()->activeFocusItem()->objectName() != u"connectionClose");
        // Pointed at, the last one shows its tooltip.
        f.window()->contentItem()->forceActiveFocus();
        QTest::mouseMove(f.window(), close->mapToScene(QPointF(20, 20)).toPoint());
        QTRY_VERIFY(tipOpened(close));
    }
    QVERIFY(QMetaObject::invokeMethod(f.find(QStringLiteral("closeAll")), "clicked"));
    QTRY_COMPARE(connections->property("totalCount").toInt(), 0);
    QCOMPARE(f.find(QStringLiteral("connectionsHeader"))->property("title").toString(),
             QStringLiteral("Connections"));

    // Logs: the engine's lines, copied oldest first.
    f.app()->go(2);
    QObject *log = child(f, "logModel");
    QVERIFY(log);
    QTRY_VERIFY(log->property("count").toInt() > 0);
    QVERIFY(f.find(QStringLiteral("logList")));
    QVERIFY(!f.find(QStringLiteral("logsEmpty")));
    QVERIFY(QMetaObject::invokeMethod(f.find(QStringLiteral("copyLog")), "clicked"));
    QString copied;
    QVERIFY(QMetaObject::invokeMethod(log, "copyText", Q_RETURN_ARG(QString, copied)));
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);

    // Disconnected again: the connections screen asks to connect, home is still.
    QCOMPARE(run(f.state->toggleConnect()), QString());
    f.app()->go(1);
    QTRY_VERIFY(f.find(QStringLiteral("connectionsOff")));
    f.app()->go(0);
    QTRY_COMPARE(text(f, "statusLine"), QStringLiteral("Not connected"));
    QVERIFY(!button->property("clockRunning").toBool());
    QVERIFY(f.find(QStringLiteral("detectOff")));
    // The stopped session's traffic is not shown as if it were still going on.
    QCOMPARE(text(f, "trafficDown"), QStringLiteral("0 B"));
    QCOMPARE(f.find(QStringLiteral("speedChart"))->property("state").value<QObject *>(), nullptr);
}

void TestScreens::whileConnecting()
{
    ShellFixture f;
    qputenv("FAKE_ENGINE_API", "never"); // the engine runs but never becomes ready
    QVERIFY(f.start(QStringLiteral("en"), {m_backend->base()}));
    QVERIFY(signUp(f, QStringLiteral("connecting%1@example.cn").arg(++m_accounts)));
    f.app()->go(0);

    QCoro::Task<QString> connecting = f.state->toggleConnect();
    QTRY_COMPARE(f.state->property("status").toString(), QStringLiteral("connecting"));
    QCOMPARE(text(f, "statusLine"), QStringLiteral("Connecting…"));
    QCOMPARE(text(f, "statusHint"), QStringLiteral("Finding the fastest route…"));
    QCOMPARE(accessibleName(f.find(QStringLiteral("connectButton"))), QStringLiteral("Disconnect"));
    QObject *button = f.find(QStringLiteral("connectControl"));
    QVERIFY(button->property("clockRunning").toBool());
    QVERIFY(f.find(QStringLiteral("connectRing"))->property("spinning").toBool());
    QVERIFY(!f.find(QStringLiteral("connectHalo")));
    QVERIFY(!f.find(QStringLiteral("modeToggle"))->property("accepting").toBool());
    QVERIFY(f.find(QStringLiteral("detectOff")));

    // A tap while connecting stops it.
    QVERIFY(QMetaObject::invokeMethod(f.find(QStringLiteral("connectButton")), "clicked"));
    run(std::move(connecting));
    QTRY_COMPARE(f.state->property("status").toString(), QStringLiteral("disconnected"));
    QTRY_VERIFY(!button->property("clockRunning").toBool());
    QVERIFY(!f.find(QStringLiteral("connectRing"))->property("spinning").toBool());
}

void TestScreens::engineFailures_data()
{
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QString>("errorLine");
    QTest::addColumn<QString>("bottomEntry"); // a pattern for the oldest log entry
    QTest::addColumn<bool>("errorColour");
    QTest::newRow("engine exits") << false << QStringLiteral("The VPN engine failed to start.")
                                  << QStringLiteral("^sing-box exited \\(3\\)\\n.*FATAL.*boom") << true;
    QTest::newRow("engine missing") << true << QString() << QStringLiteral("no-such-engine") << false;
}

void TestScreens::engineFailures()
{
    QFETCH(bool, missing);
    QFETCH(QString, errorLine);
    QFETCH(QString, bottomEntry);
    QFETCH(bool, errorColour);
    ShellFixture f;
    if (missing)
        f.coreExe = f.dir.filePath(QStringLiteral("no-such-engine"));
    qputenv("FAKE_ENGINE_EXIT_CODE", "3");
    qputenv("FAKE_ENGINE_LINES", "FATAL[0000] boom");
    QVERIFY(f.start(QStringLiteral("en"), {m_backend->base()}));
    QVERIFY(signUp(f, QStringLiteral("failing%1@example.cn").arg(++m_accounts)));
    f.app()->go(0);
    // The tabs fade in: the home page is found once they show.
    QTRY_VERIFY(f.find(QStringLiteral("homePage")) != nullptr);

    const QString code = run(f.state->toggleConnect());
    QTRY_VERIFY(f.state->property("status").toString() != QLatin1String("connecting"));
    QCOMPARE(text(f, "statusHint"), QStringLiteral("Tap to connect"));
    QObject *button = f.find(QStringLiteral("connectControl"));
    QVERIFY(button);
    QVERIFY(!button->property("clockRunning").toBool());
    const QString shown = text(f, "homeError");
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown, code.isEmpty() ? errorLine : f.state->trError(code));

    f.app()->go(2);
    auto *log = qobject_cast<QAbstractItemModel *>(child(f, "logModel"));
    QVERIFY(log);
    QTRY_VERIFY(log->rowCount() > 0);
    const QModelIndex bottom = log->index(log->rowCount() - 1, 0);
    const QString entry = bottom.data(Qt::UserRole + 1).toString();
    QVERIFY2(QRegularExpression(bottomEntry, QRegularExpression::DotMatchesEverythingOption)
                 .match(entry)
                 .hasMatch(),
             qPrintable(entry));
    QCOMPARE(bottom.data(Qt::UserRole + 2).toBool(), errorColour);
}

QTEST_MAIN(TestScreens)
#include "tst_screens.moc"
