import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tarn.Ui

// A flat button with a label in the primary colour (or `tint`), optionally with an icon before it.
Button {
    id: button

    property string iconName
    property color tint: Theme.primary

    flat: true
    focusPolicy: Qt.StrongFocus
    Material.foreground: tint
    Accessible.role: Accessible.Button
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Row {
        spacing: 6
        opacity: button.enabled ? 1 : 0.45
        Icon {
            visible: button.iconName !== ""
            name: button.iconName
            size: 18
            color: button.tint
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: button.text
            color: button.tint
            font.pixelSize: Brand.titleSmall
            font.weight: Font.DemiBold
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
