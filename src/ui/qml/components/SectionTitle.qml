import QtQuick
import Tarn.Ui

// The title above a section's card: small, bold, in the primary colour. It spans its column so the
// start alignment follows the layout's direction (a column itself never mirrors).
Text {
    width: parent ? parent.width : implicitWidth
    horizontalAlignment: Text.AlignLeft
    color: Theme.primary
    font.pixelSize: Brand.titleSmall
    font.weight: Font.Bold
    textFormat: Text.PlainText
    elide: Text.ElideRight
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
