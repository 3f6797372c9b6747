/*
 * Shows a fatal start error in a small window of its own and blocks until that window is
 * dismissed. The window is QML text held in a string, loaded into an engine that lives only for
 * the call, so nothing of the main interface has to work. Its three texts come in as required
 * properties, and a nested event loop waits for its signal or for it to be hidden.
 */
#include "app/start_failure.h"

#include "i18n/catalogue.h"

#include <QEventLoop>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

namespace {

// Qt Quick's own controls in their basic look: a start that failed has not set the screens' style.
constexpr char kMessage[] = R"(import QtQuick
import QtQuick.Controls.Basic
Window {
    id: box
    required property string text
    required property string informativeText
    required property string closeText
    signal accepted()
    function accept() { box.accepted() }

    objectName: "startFailure"
    title: "Tarn VPN"
    flags: Qt.Dialog
    width: 440
    height: content.implicitHeight + 48
    visible: true
    Column {
        id: content
        x: 24
        y: 24
        width: box.width - 48
        spacing: 12
        Text {
            width: parent.width
            text: box.text
            font.pixelSize: 16
            font.bold: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        Text {
            width: parent.width
            text: box.informativeText
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Button {
            anchors.right: parent.right
            text: box.closeText
            focus: true
            Accessible.role: Accessible.Button
            Accessible.name: text
            onClicked: box.accept()
            Keys.onReturnPressed: box.accept()
            Keys.onEnterPressed: box.accept()
        }
    }
})";

} // namespace

// Needs an existing QGuiApplication, on whose thread it must run. The result is 1 whether or not
// the window could be made.
int reportStartFailure(const QString &lang, const QString &reason)
{
    // Logged first, so the reason is still recorded if the QML below fails to load.
    qCritical("Tarn VPN cannot start: %s", qPrintable(reason));
    QQmlApplicationEngine engine;
    // Must come before loadData: the root declares these properties as required, and without them
    // it is not created.
    engine.setInitialProperties({{QStringLiteral("text"), i18n::tr(lang, QStringLiteral("start_failed"))},
                                 {QStringLiteral("informativeText"), reason},
                                 {QStringLiteral("closeText"), i18n::tr(lang, QStringLiteral("close"))}});
    engine.loadData(kMessage);
    // value(0) gives null for an empty list, so a failed load ends in the return below instead of
    // an out-of-range access.
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    // Until the user closes it, by its button or as any window.
    QEventLoop wait;
    // The string form is needed because accepted() is declared in QML and has no C++ member to
    // point to.
    QObject::connect(window, SIGNAL(accepted()), &wait, SLOT(quit()));
    // Closing by the title bar emits no accepted(), only this change. With `wait` as context, the
    // connection goes when `wait` is destroyed, which is before the engine takes the window down.
    QObject::connect(window, &QWindow::visibleChanged, &wait, [&wait](bool visible) {
        if (!visible)
            wait.quit();
    });
    window->requestActivate();
    wait.exec();
    return 1;
}
