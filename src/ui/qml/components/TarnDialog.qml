import QtQuick
import QtQuick.Controls
import Tarn.Ui
import Tarn.App

// The dialog style: modal, centred over the window, its title in the app's font. Buttons go into
// a DialogButtons footer. The window behind is dimmed with black, light or dark (the style's own
// wash is a light grey, a glare over a dark window).
Dialog {
    id: dialog

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    font.family: Brand.fontFamily
    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, Theme.dark ? 0.6 : 0.32)
    }
    // Painted flat: the style's elevation effect draws nothing with the software renderer, which
    // left the dialog see-through.
    background: Rectangle {
        radius: Brand.cardRadius
        color: Theme.card
        border.width: 1
        border.color: Theme.cardBorder
    }

    header: Text {
        // The overlay is outside the mirrored content: a dialog's parts follow the language's
        // direction themselves.
        LayoutMirroring.enabled: AppState.rightToLeft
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
