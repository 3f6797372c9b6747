import QtQuick
import Tarn.Ui

// The flat card every screen uses: the theme's card fill, a thin border, corners of 18. Children
// go into a column with `padding` around it.
Rectangle {
    id: card

    default property alias content: column.data
    property int padding: 16
    property alias spacing: column.spacing

    implicitWidth: column.implicitWidth + 2 * padding
    implicitHeight: column.implicitHeight + 2 * padding
    radius: Brand.cardRadius
    color: Theme.card
    border.color: Theme.cardBorder
    border.width: 1

    Column {
        id: column
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        spacing: 8
    }
}
