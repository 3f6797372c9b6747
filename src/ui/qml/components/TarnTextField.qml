import QtQuick
import QtQuick.Controls
import Tarn.Ui
import Tarn.App

// The text field style: filled with the theme's field colour, corners of 14, a thin border while
// enabled and the primary colour while focused; with `iconName`, an icon at its start.
TextField {
    id: field

    property string iconName

    readonly property int iconRoom: iconName !== "" ? 48 : 14
    // Paddings do not follow the layout direction by themselves.
    leftPadding: AppState.rightToLeft ? 14 : iconRoom
    rightPadding: AppState.rightToLeft ? iconRoom : 14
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

    Icon {
        visible: field.iconName !== ""
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        name: field.iconName
        size: 20
        color: field.activeFocus ? Theme.primary : Theme.onSurfaceVariant
    }
}
