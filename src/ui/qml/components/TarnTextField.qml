import QtQuick
import QtQuick.Controls
import Tarn.Ui

// The text field style: filled with the theme's field colour, corners of 14, a thin border while
// enabled and the primary colour while focused.
TextField {
    id: field

    leftPadding: 14
    rightPadding: 14
    topPadding: 14
    bottomPadding: 14
    color: Theme.onSurface
    placeholderTextColor: Theme.onSurfaceVariant
    selectionColor: Theme.primaryContainer
    selectedTextColor: Theme.onPrimaryContainer
    font.pixelSize: Brand.bodyLarge
    Accessible.name: placeholderText

    background: Rectangle {
        implicitHeight: Brand.buttonHeight
        radius: Brand.fieldRadius
        color: Theme.field
        border.width: field.activeFocus ? 2 : (field.enabled ? 1 : 0)
        border.color: field.activeFocus ? Theme.primary : Theme.fieldBorder
    }
}
