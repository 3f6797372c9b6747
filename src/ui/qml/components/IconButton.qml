import QtQuick
import QtQuick.Controls
import Tarn.Ui

// A round button that shows only an icon; its tooltip text is also its accessible name. Its focus
// ring is white when the icon is (on a gradient band), the primary colour otherwise.
ToolButton {
    id: button

    property string iconName
    property string tip
    property real iconSize: 22
    property color iconColor: Theme.onSurfaceVariant

    implicitWidth: 40
    implicitHeight: 40
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: tip
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    // Made while it may show: a screen of many buttons makes no tooltip until one is pointed at.
    // By address, so that the tooltip's types load with the first tooltip, not with the screen.
    Loader {
        anchors.fill: parent
        active: button.tip !== "" && (button.hovered || button.visualFocus)
        source: "qrc:/Tarn/Ui/components/TarnToolTip.qml"
        onLoaded: {
            item.text = Qt.binding(() => button.tip)
            item.visible = true
        }
    }
    FocusRing {
        shown: button.visualFocus
        gap: -2
        border.color: Qt.colorEqual(button.iconColor, "white") ? "white" : Theme.primary
    }

    contentItem: Icon {
        name: button.iconName
        size: button.iconSize
        color: button.iconColor
        opacity: button.enabled ? 1 : 0.4
    }
}
