import QtQuick
import Tarn.Ui
import Tarn.App

// One line in the error colour, centred, for the message of an error code; nothing when there is
// nothing to say. Bind `code` to AppState.error, or set `text` directly.
Text {
    property string code

    text: code ? AppState.trError(code) : ""
    visible: text !== ""
    width: parent ? parent.width : implicitWidth
    color: Theme.error
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
    font.pixelSize: Brand.bodyMedium
    textFormat: Text.PlainText
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text
}
