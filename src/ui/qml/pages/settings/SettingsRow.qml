import QtQuick
import QtQuick.Layouts
import Tarn.Ui

// A row of a settings card: icon, title (and an optional subtitle), and controls at its end. With
// `clickable` the whole row acts and reads as one button.
Rectangle {
    id: row

    property string iconName
    property real iconSize: 22
    property string title
    property string subtitle
    property bool clickable: false
    default property alias trailing: trailingRow.data
    signal clicked()

    implicitHeight: Math.max(48, layout.implicitHeight + 12)
    radius: 10
    color: clickable && mouse.containsMouse ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.05)
                                            : "transparent"
    activeFocusOnTab: clickable
    Accessible.role: clickable ? Accessible.Button : Accessible.StaticText
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.onPressAction: if (clickable) clicked()
    Keys.onSpacePressed: if (clickable) clicked()
    Keys.onReturnPressed: if (clickable) clicked()
    Keys.onEnterPressed: if (clickable) clicked()

    Rectangle {
        anchors.fill: parent
        radius: parent.radius
        color: "transparent"
        border.color: Theme.primary
        border.width: row.activeFocus ? 2 : 0
    }

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        spacing: 14

        Icon {
            visible: row.iconName !== ""
            name: row.iconName
            size: row.iconSize
            color: Theme.onSurfaceVariant
        }
        Column {
            Layout.fillWidth: true
            spacing: 2
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                text: row.title
                color: Theme.onSurface
                font.pixelSize: Brand.bodyLarge
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Text {
                width: parent.width
                visible: row.subtitle !== ""
                horizontalAlignment: Text.AlignLeft
                text: row.subtitle
                color: Theme.onSurfaceVariant
                font.pixelSize: Brand.bodySmall
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
        Row {
            id: trailingRow
            spacing: 8
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: row.clickable
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.clicked()
    }
}
