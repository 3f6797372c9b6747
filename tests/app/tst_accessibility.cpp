// The real window read the way a screen reader reads it, through QAccessible: on every screen each
// control that acts has a role and a name of its own, and the texts a user reads are there.
#include "shell_fixture.h"

#include "dev_backend_process.h"

#include <QAccessible>
#include <QRegularExpression>
#include <QTest>

using test_support::run;

namespace {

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
        }
        if (tab.tab == 3) {
            QVERIFY(std::any_of(nodes.begin(), nodes.end(), [](const Node &node) {
                return node.role == QAccessible::Button && node.name.startsWith(QLatin1String("Delete"));
            }));
        }
    }

    // The plans screen, opened from the home screen.
    f.app()->go(0);
    f.app()->upgrade();
    QTRY_COMPARE(f.app()->screen(), QStringLiteral("plans"));
    QTRY_VERIFY(f.find(QStringLiteral("plansList")));
    QTRY_VERIFY(!f.find(QStringLiteral("homePage"))); // faded out
    QTRY_VERIFY(!f.state->busy());
    QVERIFY(!checkScreen(f, QStringLiteral("plans")).isEmpty());
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
