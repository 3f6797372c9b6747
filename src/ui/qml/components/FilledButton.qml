import QtQuick
import QtQuick.Controls
import Tarn.Ui

// A filled button in `tint` (the primary colour by default), or outlined with `outlined`. Painted
// without the style's elevation effect, which the software renderer cannot draw.
Button {
    id: button

    property string iconName
    property color tint: Theme.primary
    property color labelColor: outlined ? tint : Theme.onPrimary
    property bool outlined: false

    implicitHeight: Brand.buttonHeight - 6
    topInset: 0
    bottomInset: 0
    implicitWidth: Math.max(88, label.implicitWidth + 32)
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: Brand.buttonRadius
        color: button.outlined ? "transparent" : button.tint
        border.width: button.outlined || button.visualFocus ? (button.visualFocus ? 2 : 1) : 0
        border.color: button.visualFocus ? Theme.onSurface : button.tint
        opacity: button.enabled ? 1 : 0.45
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.outlined ? button.tint : "white"
            opacity: button.down ? 0.18 : (button.hovered && button.enabled ? 0.08 : 0)
        }
    }
    contentItem: Item {
        implicitHeight: label.implicitHeight
        Row {
            id: label
            anchors.centerIn: parent
            spacing: 6
            opacity: button.enabled ? 1 : 0.6
            Icon {
                visible: button.iconName !== ""
                name: button.iconName
                size: 18
                color: button.labelColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: button.text
                color: button.labelColor
                font.pixelSize: Brand.titleSmall
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
