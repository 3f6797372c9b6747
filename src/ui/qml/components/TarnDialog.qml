import QtQuick
import QtQuick.Controls
import Tarn.Ui

// The dialog style: modal, centred over the window, its title in the app's font. Buttons go into
// a DialogButtons footer.
Dialog {
    id: dialog

    parent: Overlay.overlay
    anchors.centerIn: parent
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
