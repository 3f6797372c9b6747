import QtQuick
import QtQuick.Controls
import Tarn.Ui

// One destination of the rail or the bottom bar: an indicator pill behind the icon (filled icon
// while selected), the label below it, shown always or only while selected.
AbstractButton {
    id: destination

    property string iconName
    property string selectedIconName
    property bool selected: false
    property bool alwaysLabelled: true
    property int pillWidth: 56

    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.PageTab
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: selected
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Item {
        implicitWidth: Math.max(destination.pillWidth, label.implicitWidth)
        implicitHeight: column.implicitHeight

        Column {
            id: column
            anchors.centerIn: parent
            spacing: 4

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: destination.pillWidth
                height: 32
                radius: 16
                color: destination.selected ? Theme.navIndicator
                                            : (destination.hovered ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.06) : "transparent")
                border.width: destination.visualFocus ? 2 : 0
                border.color: Theme.primary

                Icon {
                    anchors.centerIn: parent
                    name: destination.selected ? destination.selectedIconName : destination.iconName
                    size: 24
                    color: destination.selected ? Theme.onSurface : Theme.onSurfaceVariant
                }
            }
            Text {
                id: label
                anchors.horizontalCenter: parent.horizontalCenter
                // A long label (and the bold of the selected one) is made smaller, never cut.
                width: destination.availableWidth
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 9
                horizontalAlignment: Text.AlignHCenter
                visible: destination.alwaysLabelled || destination.selected
                text: destination.text
                color: destination.selected ? Theme.onSurface : Theme.onSurfaceVariant
                font.pixelSize: Brand.bodySmall
                font.weight: destination.selected ? Font.Bold : Font.Medium
                textFormat: Text.PlainText
            }
        }
    }
}
