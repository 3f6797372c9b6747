// The yardsticks for the start-up benchmark: the barest Qt Quick window of the same size, built with
// the same Qt, saying when its first frame is on screen; with `--controls`, the same window made of
// Qt Quick Controls in the Material style (what any Controls-based window pays).
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    const bool controls = argc > 1 && std::strcmp(argv[1], "--controls") == 0;
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    if (controls) {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        engine.loadData(R"(import QtQuick
import QtQuick.Controls
ApplicationWindow {
    width: 1000
    height: 700
    visible: true
    title: "bare"
    Column {
        anchors.centerIn: parent
        spacing: 12
        Label { text: "bare" }
        Button { text: "bare" }
    }
})");
    } else {
        engine.loadData(R"(import QtQuick
Window {
    width: 1000
    height: 700
    visible: true
    title: "bare"
    Rectangle { anchors.fill: parent; color: "#f7f7fc"; Text { anchors.centerIn: parent; text: "bare" } }
})");
    }
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [] {
            std::printf("first frame\n");
            std::fflush(stdout);
        },
        Qt::SingleShotConnection);
    return QGuiApplication::exec();
}
