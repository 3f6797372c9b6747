import QtQuick
import Tarn.Ui

// One payment method: its icon and name in the method's colour while selected.
Rectangle {
    id: tile

    property string method
    property bool selected: false
    signal tapped()

    readonly property color tint: method === "wechat" ? "#07C160" : "#1677FF"

    implicitHeight: 56
    radius: 14
    color: selected ? Qt.rgba(tint.r, tint.g, tint.b, 0.12) : "transparent"
    border.width: selected ? 2 : 1
    border.color: selected ? tint : (activeFocus ? Theme.primary : Theme.outlineVariant)
    activeFocusOnTab: true
    Accessible.role: Accessible.RadioButton
    Accessible.name: label.text
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: tapped()
    Keys.onSpacePressed: tapped()
    Keys.onReturnPressed: tapped()
    Keys.onEnterPressed: tapped()
    Behavior on color { ColorAnimation { duration: 160 } }

    Row {
        anchors.centerIn: parent
        spacing: 8
        Icon {
            name: tile.method === "wechat" ? "chat_bubble" : "account_balance_wallet"
            size: 22
            color: tile.tint
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: label
            text: qsTrId("method_" + tile.method)
            color: tile.selected ? tile.tint : Theme.onSurface
            font.pixelSize: Brand.bodyLarge
            font.weight: tile.selected ? Font.Bold : Font.Normal
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.tapped()
    }
}
