import QtQuick
import QtQuick.Controls
import Tarn.Ui

// A tooltip that reads in both themes: the inverse surface with its own text colour, below its
// control so it never covers what the control opens.
ToolTip {
    id: tip

    y: parent ? parent.height + 4 : 0
    delay: 600
    padding: 8
    contentItem: Text {
        text: tip.text
        color: Theme.inverseOnSurface
        font.family: Brand.fontFamily
        font.pixelSize: Brand.bodySmall
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
    background: Rectangle {
        color: Theme.inverseSurface
        radius: 6
    }
}
