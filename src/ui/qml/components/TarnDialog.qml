import QtQuick
import QtQuick.Controls
import Tarn.Ui

// The dialog style: modal, centred over the window, its title in the app's font. Buttons go into
// a DialogButtons footer. It keeps the item it is declared in as its parent, so it takes the
// screens' style (light or dark) from there; only its place is the window's.
Dialog {
    id: dialog

    anchors.centerIn: Overlay.overlay
    modal: true
    font.family: Brand.fontFamily

    header: Text {
        visible: text !== ""
        text: dialog.title
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        bottomPadding: 4
        color: Theme.onSurface
        font.family: Brand.fontFamily
        font.pixelSize: Brand.titleLarge
        font.weight: Font.Bold
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft
        textFormat: Text.PlainText
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
