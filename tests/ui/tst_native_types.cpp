// The screens' C++ types as QML sees them after ui::registerNativeTypes(), bound to a real
// application state whose controller runs the engine stand-in.
#include "app_state/app_home.h"
#include "core/controller_fixture.h"
#include "ui/connections_model.h"
#include "ui/log_model.h"
#include "ui/native_types.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTest>

// Loads one screen that uses the registered types together and follows it through a connect and a
// disconnect. The state reaches QML as the context property appState; the C++ side then reads the
// items back through the screen's aliases.
class TestNativeTypes : public QObject
{
    Q_OBJECT

private slots:
    void screensBindToTheState()
    {
        // The aliases give the test access to the inner objects. The phase is turned into words
        // inside QML, which also proves that the enum values can be reached there by name.
        const char *const screenQml = R"(
import QtQuick
import Tarn.Ui.Native

Item {
    property alias connections: connectionsModel
    property alias log: logModel
    property alias check: networkCheck
    readonly property int columns: HomeLogic.tileColumns(700)
    readonly property string phase: networkCheck.phase === NetworkCheck.Off ? "off"
                                  : networkCheck.phase === NetworkCheck.Checking ? "checking" : "other"

    ConnectionsModel { id: connectionsModel; state: appState; active: true; query: "example.com" }
    LogModel { id: logModel; state: appState; active: true }
    NetworkCheck { id: networkCheck; state: appState }
    SpeedChart { state: appState; width: 200; height: 64; uploadColor: "#4F46E5" }
    ConnectRing { width: 148; height: 148; spinning: true }
    HaloGlow { }
}
)";
        // The state and its home are declared before the engine and the screen, so the items bound
        // to the state are destroyed first.
        AppHome home;
        const std::unique_ptr<AppState> state = home.start();
        ui::registerNativeTypes();
        ui::registerNativeTypes(); // a second call changes nothing

        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("appState"), state.get());
        QQmlComponent component(&engine);
        // The text is compiled from memory; the URL just names it in error messages and serves as
        // the base for relative paths.
        component.setData(screenQml, QUrl(QStringLiteral("qrc:/screen.qml")));
        std::unique_ptr<QObject> screen(component.create());
        // A missing type or property leaves the screen null, and the component's errors then
        // become the failure message.
        QVERIFY2(screen, qPrintable(component.errorString()));
        QCOMPARE(screen->property("columns").toInt(), 2);
        QCOMPARE(screen->property("phase").toString(), QStringLiteral("off"));
        auto *connections = screen->property("connections").value<ConnectionsModel *>();
        QVERIFY(connections);
        QCOMPARE(connections->state(), state.get());

        // Connected through the state's own controller: the models follow it.
        qputenv("FAKE_ENGINE_SYNTHETIC_CONNECTIONS", "6");
        // The variable is set around this one connect and removed after it, so later connections
        // are not affected.
        test_support::run(state->core()->connect(controller_fixture::testProfile(), false, false));
        qunsetenv("FAKE_ENGINE_SYNTHETIC_CONNECTIONS");
        // Compared at once, because the check reads "checking" from the moment of connecting. The
        // connections come in later, so the next line has to retry.
        QCOMPARE(screen->property("phase").toString(), QStringLiteral("checking"));
        QTRY_COMPARE(connections->totalCount(), 6);
        QCOMPARE(connections->count(), 2); // s0.www.example.com and s4.video.example.com
        QTRY_VERIFY(screen->property("log").value<LogModel *>()->count() > 0);

        test_support::run(state->core()->disconnect());
        // No retry here: the list must already be empty and the check off when disconnect() has
        // finished.
        QCOMPARE(connections->totalCount(), 0);
        QCOMPARE(screen->property("phase").toString(), QStringLiteral("off"));
    }
};

QTEST_MAIN(TestNativeTypes)
#include "tst_native_types.moc"
