import QtQuick
import Tarn.Ui

// The title above a section's card: small, bold, in the primary colour.
Text {
    color: Theme.primary
    font.pixelSize: Brand.titleSmall
    font.weight: Font.Bold
    textFormat: Text.PlainText
    elide: Text.ElideRight
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
