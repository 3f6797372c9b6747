import QtQuick
import QtQuick.Controls
import Tarn.Ui

// A multi-line field in the text field style, showing between `minLines` and `maxLines` lines and
// scrolling beyond.
ScrollView {
    id: view

    property alias text: area.text
    property alias placeholderText: area.placeholderText
    property alias textArea: area
    property int minLines: 2
    property int maxLines: 4
    readonly property real lineHeight: fontMetrics.lineSpacing

    implicitHeight: Math.min(Math.max(area.implicitHeight, minLines * lineHeight + 28), maxLines * lineHeight + 28)
    clip: true
    Accessible.ignored: true

    FontMetrics {
        id: fontMetrics
        font: area.font
    }

    TextArea {
        id: area
        leftPadding: 14
        rightPadding: 14
        topPadding: 14
        bottomPadding: 14
        wrapMode: TextArea.Wrap
        color: Theme.onSurface
        placeholderTextColor: Theme.onSurfaceVariant
        selectionColor: Theme.primaryContainer
        selectedTextColor: Theme.onPrimaryContainer
        font.pixelSize: Brand.bodyMedium
        textFormat: TextEdit.PlainText
        Accessible.role: Accessible.EditableText
        Accessible.name: placeholderText
        // Tab moves on instead of typing a tab character.
        Keys.onTabPressed: (event) => {
            nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
            event.accepted = true
        }
        Keys.onBacktabPressed: (event) => {
            nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
            event.accepted = true
        }

        background: Rectangle {
            radius: Brand.fieldRadius
            color: Theme.field
            border.width: area.activeFocus ? 2 : (area.enabled ? 1 : 0)
            border.color: area.activeFocus ? Theme.primary : Theme.fieldBorder
        }
    }
}
