import QtQuick
import Tarn.Ui
import Tarn.App

// One line in the error colour, centred, for the message of an error code; nothing when there is
// nothing to say. Name the AppState operations whose failures this line reports in `actions` (a
// failure of no action shows on every line), or set `code` or `text` directly.
Text {
    property var actions: []
    property string code: actions.length > 0 && (AppState.errorAction === ""
                                                  || actions.indexOf(AppState.errorAction) >= 0)
                          ? AppState.error : ""

    // Read again when the language changes: the catalogue's lookup is not a translated binding.
    text: code && AppState.lang ? AppState.trError(code) : ""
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
