import QtQuick
import QtQuick.Controls
import Tarn.Ui

// A round button that shows only an icon; its tooltip text is also its accessible name.
ToolButton {
    id: button

    property string iconName
    property string tip
    property real iconSize: 22
    property color iconColor: Theme.onSurfaceVariant

    implicitWidth: 40
    implicitHeight: 40
    focusPolicy: Qt.StrongFocus
    ToolTip.visible: tip !== "" && (hovered || visualFocus)
    ToolTip.text: tip
    ToolTip.delay: 600
    Accessible.role: Accessible.Button
    Accessible.name: tip
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Icon {
        name: button.iconName
        size: button.iconSize
        color: button.iconColor
        opacity: button.enabled ? 1 : 0.4
    }
}
