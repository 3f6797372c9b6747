// The yardstick for the start-up benchmark: the barest Qt Quick window of the same size, built with
// the same Qt, saying when its first frame is on screen.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(import QtQuick
Window {
    width: 1000
    height: 700
    visible: true
    title: "bare"
    Rectangle { anchors.fill: parent; color: "#f7f7fc"; Text { anchors.centerIn: parent; text: "bare" } }
})");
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
