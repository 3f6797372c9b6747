import QtQuick
import Tarn.Ui

// An icon of the Material icon font by name (for instance "tune"). Decorative: the control that
// holds it carries the accessible name.
Text {
    id: icon

    property string name
    property real size: 24

    text: Icons.glyph(name)
    font.family: Icons.family
    font.pixelSize: size
    color: Theme.onSurface
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
    renderType: Text.QtRendering
    Accessible.ignored: true
}
