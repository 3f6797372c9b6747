import QtQuick
import QtQuick.Layouts
import Tarn.Ui

// The top bar of a tab: its title, and actions at its end.
Item {
    id: header

    property string title
    default property alias actions: actionRow.data

    implicitHeight: 64

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 16
        spacing: 8

        Text {
            Layout.fillWidth: true
            text: header.title
            color: Theme.onSurface
            font.pixelSize: Brand.titleLarge
            font.weight: Font.Bold
            elide: Text.ElideRight
            textFormat: Text.PlainText
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Row {
            id: actionRow
            spacing: 4
        }
    }
}
