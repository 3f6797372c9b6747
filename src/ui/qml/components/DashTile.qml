import QtQuick
import QtQuick.Layouts
import Tarn.Ui

// A titled card of the home dashboard: icon, title (cut with an ellipsis) and an optional trailing
// control in the first row, the body below it.
Card {
    id: tile

    property string iconName
    property string title
    // Items placed at the end of the first row, for instance a refresh button.
    property alias trailing: trailingRow.data
    default property alias body: bodyColumn.data

    spacing: 10

    RowLayout {
        width: parent.width
        spacing: 8

        Icon {
            name: tile.iconName
            size: 18
            color: Theme.primary
        }
        Text {
            Layout.fillWidth: true
            text: tile.title
            elide: Text.ElideRight
            font.pixelSize: Brand.titleSmall
            font.weight: Font.Bold
            color: Theme.onSurface
            textFormat: Text.PlainText
        }
        Row {
            id: trailingRow
            spacing: 4
        }
    }
    Column {
        id: bodyColumn
        width: parent.width
        spacing: 8
    }
}
