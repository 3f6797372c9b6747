// The real window read the way a screen reader reads it, through QAccessible: on every screen each
// control that acts has a role and a name of its own, and the texts a user reads are there.
#include "shell_fixture.h"

#include "dev_backend_process.h"

#include <QAccessible>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTest>

using test_support::run;

namespace {

// As when a screen reader is listening: the controls made so far are told, and take the roles and
// states they take then (a control's own role replaces the one set in QML; Qt Quick drops the name
// of a field in password mode). Offscreen there is no bus, so this is repeated for new screens.
void listen()
{
    QAccessible::setActive(true);
}

struct Node
{
    QAccessible::Role role;
    QString name;
    QString objectName;
    bool acts;
};

bool acts(QAccessibleInterface *face)
{
    switch (face->role()) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::EditableText:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
        return true;
    case QAccessible::NoRole:
    case QAccessible::Client:
    case QAccessible::Pane:
    case QAccessible::Graphic:
        break;
    default:
        return false; // a text, a heading, a list row: read, not used
    }
    // A generic item that takes a press is a control without a role of its own.
    QAccessibleActionInterface *actions = face->actionInterface();
    return actions && (actions->actionNames().contains(QAccessibleActionInterface::pressAction()) ||
                       actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
}

// Everything shown: hidden subtrees are skipped, content scrolled out of view is not (a screen
// reader reaches it).
void collect(QAccessibleInterface *face, QList<Node> &out, int depth = 0)
{
    if (!face || !face->isValid() || depth > 64)
        return;
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface *child = face->child(i);
        if (!child || !child->isValid() || child->state().invisible)
            continue;
        QObject *object = child->object();
        out.append({child->role(), child->text(QAccessible::Name).trimmed(),
                    object ? object->objectName() : QString(), acts(child)});
        collect(child, out, depth + 1);
    }
}

// The shown items of a class under an item, in the visual tree (where a menu's entries are too:
// in the window's overlay).
QList<QQuickItem *> itemsOf(QQuickItem *item, const char *className)
{
    QList<QQuickItem *> out;
    if (!item->isVisible())
        return out;
    if (item->inherits(className))
        out.append(item);
    for (QQuickItem *child : item->childItems())
        out += itemsOf(child, className);
    return out;
}

QString describe(const Node &node)
{
    return QStringLiteral("%1 (role %2, \"%3\")")
        .arg(node.objectName.isEmpty() ? QStringLiteral("<unnamed item>") : node.objectName)
        .arg(int(node.role))
        .arg(node.name);
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void everyScreen();

private:
    // Every control that acts has a role and a non-empty name, and no two of them share one;
    // returns what was found, for the screen's own checks.
    static QList<Node> checkScreen(ShellFixture &f, const QString &screen);
    static bool has(const QList<Node> &nodes, QAccessible::Role role, const QString &name);
    // The segments of a toggle: radio buttons, only `current` checked, disabled while dimmed.
    static void checkSegments(ShellFixture &f, const char *toggle, const QString &current, bool dimmed);
    // What a field in password mode gives a screen reader, with `typed` in it.
    static void checkHiddenPassword(ShellFixture &f, const char *field, const QString &typed);

    std::unique_ptr<DevBackendProcess> m_backend;
};

void TestAccessibility::initTestCase()
{
    run(TarnApi::detectDeviceName([] { return QStringLiteral("test-pc"); }));
    m_backend = std::make_unique<DevBackendProcess>(qEnvironmentVariable("TARN_BIN_DIR"));
    QVERIFY(!m_backend->base().isEmpty());
}

void TestAccessibility::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^qrc:/")));
}

QList<Node> TestAccessibility::checkScreen(ShellFixture &f, const QString &screen)
{
    listen();
    QList<Node> nodes;
    collect(QAccessible::queryAccessibleInterface(f.window()), nodes);
    QStringList faults;
    QHash<QString, QString> seen; // name -> the control that had it first
    for (const Node &node : std::as_const(nodes)) {
        if (!node.acts)
            continue;
        if (node.role == QAccessible::NoRole || node.role == QAccessible::Client)
            faults.append(QStringLiteral("no role: ") + describe(node));
        if (node.name.isEmpty()) {
            faults.append(QStringLiteral("no name: ") + describe(node));
            continue;
        }
        const QString key = node.name.toCaseFolded();
        if (seen.contains(key))
            faults.append(QStringLiteral("same name as %1: %2").arg(seen.value(key), describe(node)));
        else
            seen.insert(key, describe(node));
    }
    if (!faults.isEmpty())
        qWarning().noquote() << screen << "\n  " << faults.join(QStringLiteral("\n  "));
    return faults.isEmpty() ? nodes : QList<Node>();
}

bool TestAccessibility::has(const QList<Node> &nodes, QAccessible::Role role, const QString &name)
{
    return std::any_of(nodes.begin(), nodes.end(),
                       [&](const Node &node) { return node.role == role && node.name == name; });
}

void TestAccessibility::checkHiddenPassword(ShellFixture &f, const char *field, const QString &typed)
{
    QQuickItem *item = f.find(QString::fromLatin1(field));
    QVERIFY(item);
    item->forceActiveFocus();
    typeKeys(f.window(), typed);
    QCOMPARE(item->property("text").toString(), typed);
    listen();
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::EditableText);
    QVERIFY(face->state().passwordEdit);
    QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Password"));
    const QString value = face->text(QAccessible::Value);
    QCOMPARE(value.size(), typed.size()); // one mask character for each typed one
    QVERIFY(!value.contains(typed.left(4)));
    QVERIFY(!face->text(QAccessible::Description).contains(typed.left(4)));
    QAccessibleTextInterface *text = face->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), typed.size());
    QVERIFY(!text->text(0, text->characterCount()).contains(typed.left(4)));
    int start = 0;
    int end = 0;
    QVERIFY(!text->textAtOffset(1, QAccessible::WordBoundary, &start, &end).contains(typed.left(4)));
}

void TestAccessibility::checkSegments(ShellFixture &f, const char *toggle, const QString &current,
                                      bool dimmed)
{
    QQuickItem *segments = f.find(QString::fromLatin1(toggle));
    QVERIFY(segments);
    int found = 0;
    for (QQuickItem *segment : itemsOf(segments, "QQuickRadioButton")) {
        ++found;
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(segment);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::RadioButton);
        QCOMPARE(face->state().checked, face->text(QAccessible::Name) == current);
        QCOMPARE(face->state().disabled, dimmed);
    }
    QCOMPARE(found, 2);
}

void TestAccessibility::everyScreen()
{
    ShellFixture f;
    QVERIFY(f.start(QStringLiteral("en"), {m_backend->base()}));
    QTRY_COMPARE(f.app()->screen(), QStringLiteral("welcome"));
    QTRY_VERIFY(f.find(QStringLiteral("welcomeEmail")));

    QList<Node> nodes = checkScreen(f, QStringLiteral("welcome"));
    QVERIFY(!nodes.isEmpty());
    QVERIFY(has(nodes, QAccessible::EditableText, QStringLiteral("Email")));
    QVERIFY(has(nodes, QAccessible::EditableText, QStringLiteral("Password")));
    QVERIFY(has(nodes, QAccessible::Button, QStringLiteral("Show password")));
    // The e-mail field has the focus from the start.
    QTRY_VERIFY(f.find(QStringLiteral("welcomeEmail"))->hasActiveFocus());
    checkHiddenPassword(f, "welcomePassword", QStringLiteral("hunter2-secret"));
    // Shown on request, the text is what the user chose to see.
    QQuickItem *eye = f.find(QStringLiteral("welcomeObscure"));
    QVERIFY(eye);
    QMetaObject::invokeMethod(eye, "clicked");
    QTRY_COMPARE(QAccessible::queryAccessibleInterface(f.find(QStringLiteral("welcomePassword")))
                     ->text(QAccessible::Value),
                 QStringLiteral("hunter2-secret"));

    // The language menu says which language is the current one.
    QVERIFY(QMetaObject::invokeMethod(f.find(QStringLiteral("welcomeLanguage")), "clicked"));
    QTRY_COMPARE(itemsOf(f.window()->contentItem(), "QQuickMenuItem").size(), 10);
    listen();
    int checked = 0;
    for (QQuickItem *entry : itemsOf(f.window()->contentItem(), "QQuickMenuItem")) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(entry);
        QVERIFY(face && face->state().checkable);
        if (face->state().checked) {
            ++checked;
            QCOMPARE(face->text(QAccessible::Name), QStringLiteral("English"));
        }
    }
    QCOMPARE(checked, 1);
    QTest::keyClick(f.window(), Qt::Key_Escape);

    // The code step: its field takes the focus, and the step is read like the rest.
    const QString email = QStringLiteral("reader@example.cn");
    QCOMPARE(run(f.state->login(email, QStringLiteral("correct horse 8"), true)),
             QStringLiteral("email_not_verified"));
    QTRY_VERIFY(f.find(QStringLiteral("codeField")));
    QTRY_VERIFY(f.find(QStringLiteral("codeField"))->hasActiveFocus());
    QVERIFY(!checkScreen(f, QStringLiteral("code step")).isEmpty());

    const std::optional<QString> code = run(m_backend->codeFor(email));
    QVERIFY(code);
    QCOMPARE(run(f.state->verifyCode(*code)), QString());
    QTRY_COMPARE(f.app()->screen(), QStringLiteral("tabs"));
    QTRY_VERIFY(!f.find(QStringLiteral("welcomeEmail"))); // faded out

    const struct
    {
        int tab;
        const char *page;
    } tabs[] = {
        {0, "homePage"}, {1, "connectionsPage"}, {2, "logsPage"}, {3, "accountPage"}, {4, "settingsPage"}};
    for (const auto &tab : tabs) {
        f.app()->go(tab.tab);
        QTRY_VERIFY(f.find(QString::fromLatin1(tab.page)));
        QTRY_VERIFY(f.find(QString::fromLatin1(tab.page))->property("active").toBool());
        QTRY_VERIFY(!f.state->busy());
        nodes = checkScreen(f, QString::fromLatin1(tab.page));
        QVERIFY2(!nodes.isEmpty(), tab.page);
        if (tab.tab == 0) {
            // The connection's status and the trial are spoken, not only drawn.
            QVERIFY(has(nodes, QAccessible::AlertMessage, QStringLiteral("Not connected")));
            QVERIFY(has(nodes, QAccessible::StaticText, QStringLiteral("Tap to connect")));
            QVERIFY(has(nodes, QAccessible::StaticText, QStringLiteral("Free trial: 3 days left")));
            QVERIFY(has(nodes, QAccessible::StaticText, QStringLiteral("Down 0 B/s")));
            // The segments are choices: radio buttons, the current one checked.
            QVERIFY(has(nodes, QAccessible::RadioButton, QStringLiteral("Smart")));
            QVERIFY(has(nodes, QAccessible::RadioButton, QStringLiteral("Proxy only")));
            checkSegments(f, "modeToggle", QStringLiteral("Smart"), false);
            checkSegments(f, "routeToggle", QStringLiteral("Proxy only"), false);
        }
        if (tab.tab == 3) {
            QVERIFY(std::any_of(nodes.begin(), nodes.end(), [](const Node &node) {
                return node.role == QAccessible::Button && node.name.startsWith(QLatin1String("Delete"));
            }));
            QQuickItem *deleteButton = f.find(QStringLiteral("accountDelete"));
            QVERIFY(QMetaObject::invokeMethod(deleteButton, "clicked"));
            QTRY_VERIFY(f.find(QStringLiteral("deletePassword")));
            checkHiddenPassword(f, "deletePassword", QStringLiteral("another-secret"));
            QTest::keyClick(f.window(), Qt::Key_Escape);
            QTRY_VERIFY(!f.find(QStringLiteral("deletePassword")));
        }
    }

    // Connected, the segments are dimmed and said to be disabled.
    f.app()->go(0);
    QCOMPARE(run(f.state->toggleConnect()), QString());
    QTRY_VERIFY(!f.find(QStringLiteral("modeToggle"))->property("accepting").toBool());
    listen();
    checkSegments(f, "modeToggle", QStringLiteral("Smart"), true);
    checkSegments(f, "routeToggle", QStringLiteral("Proxy only"), true);
    QCOMPARE(run(f.state->toggleConnect()), QString());

    // The plans screen, opened from the home screen.
    f.app()->upgrade();
    QTRY_COMPARE(f.app()->screen(), QStringLiteral("plans"));
    QTRY_VERIFY(f.find(QStringLiteral("plansList")));
    QTRY_VERIFY(!f.find(QStringLiteral("homePage"))); // faded out
    QTRY_VERIFY(!f.state->busy());
    QVERIFY(!checkScreen(f, QStringLiteral("plans")).isEmpty());
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
