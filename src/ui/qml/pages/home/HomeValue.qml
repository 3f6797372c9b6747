import QtQuick
import Tarn.Ui

// A value with its icon and an optional label above it: a speed or a traffic total.
Row {
    id: value

    property string text
    property string iconName
    property color tint
    property string label
    // What a screen reader says before the value ("Down"); the visible label when there is one.
    property string spokenLabel: label

    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: (spokenLabel !== "" ? spokenLabel + " " : "") + text

    Icon {
        anchors.verticalCenter: parent.verticalCenter
        name: value.iconName
        size: 16
        color: value.tint
    }
    Column {
        anchors.verticalCenter: parent.verticalCenter
        width: value.width - 24
        Text {
            width: parent.width
            visible: value.label !== ""
            text: value.label
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: Brand.bodySmall
            color: Theme.onSurfaceVariant
            textFormat: Text.PlainText
        }
        Text {
            width: parent.width
            text: value.text
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: Brand.titleSmall
            font.weight: Font.Bold
            color: Theme.onSurface
            textFormat: Text.PlainText
        }
    }
}
