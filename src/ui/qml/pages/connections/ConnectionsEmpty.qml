import QtQuick
import Tarn.Ui

// What the connections screen shows in place of the list: an icon and a line, centred.
Item {
    id: empty

    property string iconName
    property string text

    Column {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 12
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: empty.iconName
            size: 48
            color: Theme.outline
        }
        Text {
            width: parent.width
            text: empty.text
            color: Theme.onSurfaceVariant
            font.pixelSize: Brand.bodyMedium
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
