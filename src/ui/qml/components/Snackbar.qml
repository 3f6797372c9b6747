import QtQuick
import Tarn.Ui
import Tarn.App

// The transient message at the bottom of the window: a new message replaces the one showing, and
// each goes by itself after a few seconds. The root holds the one instance; screens call
// Messages.showError(text).
Rectangle {
    id: bar

    property int showFor: 4000
    property string message

    function show(text) {
        message = text
        shown = true
        hideTimer.restart()
    }

    property bool shown: false

    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    // Above the bottom navigation bar where there is one.
    readonly property real lift: App.screen === "tabs" && !App.usesRail(parent.width) ? Brand.navBarHeight + 12 : 16
    anchors.bottomMargin: shown ? lift : -height
    width: Math.min(parent.width - 32, Math.max(280, label.implicitWidth + 40))
    height: label.implicitHeight + 28
    radius: 10
    color: Theme.inverseSurface
    opacity: shown ? 1 : 0
    visible: opacity > 0
    z: 1000

    Behavior on anchors.bottomMargin { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
    Behavior on opacity { NumberAnimation { duration: 180 } }

    Accessible.role: Accessible.AlertMessage
    Accessible.name: message

    Text {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        text: bar.message
        color: Theme.inverseOnSurface
        wrapMode: Text.Wrap
        font.pixelSize: Brand.bodyMedium
        textFormat: Text.PlainText
    }

    Timer {
        id: hideTimer
        interval: bar.showFor
        onTriggered: bar.shown = false
    }

    Connections {
        target: Messages
        function onRequested(text) { bar.show(text) }
    }
}
