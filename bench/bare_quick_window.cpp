// The yardsticks for the start-up benchmark, built with the same Qt, reporting their moments as
// tarn-vpn does (StartReport): the barest Qt Quick window of the same size, a focused line of text
// in it; with `--controls`, a page like the welcome screen made of Qt Quick Controls in the
// Material style (a band, the logo, a title and a line under it, two text fields, two buttons),
// what any Controls-based window pays for such a page. Both show their page in their first frame.
#include "app/start_report.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstring>

namespace {

constexpr const char *kBare = R"(import QtQuick
Window {
    width: 1000
    height: 700
    visible: true
    title: "bare"
    Rectangle {
        anchors.fill: parent
        color: "#f7f7fc"
        TextInput { anchors.centerIn: parent; width: 300; focus: true; text: "" }
    }
})";

constexpr const char *kControls = R"(import QtQuick
import QtQuick.Controls.Material
ApplicationWindow {
    width: 1000
    height: 700
    visible: true
    title: "bare"
    header: ToolBar {
        height: 56
        Material.background: Material.primary
        ToolButton { anchors.right: parent.right; text: "⚙" }
    }
    Column {
        anchors.centerIn: parent
        width: 400
        spacing: 14
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96
            height: 96
            source: "qrc:/assets/icon.png"
            sourceSize.width: 192
            sourceSize.height: 192
            mipmap: true
        }
        Label { width: parent.width; horizontalAlignment: Text.AlignHCenter; text: "Bare"; font.pixelSize: 28; font.bold: true }
        Label { width: parent.width; horizontalAlignment: Text.AlignHCenter; text: "A page like a welcome screen"; wrapMode: Text.Wrap }
        TextField { width: parent.width; placeholderText: "E-mail"; focus: true }
        TextField { width: parent.width; placeholderText: "Password"; echoMode: TextInput.Password }
        Button { width: parent.width; text: "Start"; highlighted: true }
        Button { anchors.horizontalCenter: parent.horizontalCenter; text: "Log in"; flat: true }
    }
})";

} // namespace

int main(int argc, char **argv)
{
    const bool controls = argc > 1 && std::strcmp(argv[1], "--controls") == 0;
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    if (controls)
        QQuickStyle::setStyle(QStringLiteral("Material"));
    engine.loadData(controls ? kControls : kBare);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    // As tarn-vpn does, so that typing reaches it.
    window->requestActivate();
    new StartReport(
        window, [] { return true; }, &app);
    return QGuiApplication::exec();
}
