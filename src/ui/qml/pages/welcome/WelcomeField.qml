import QtQuick
import Tarn.Ui
import Tarn.App

// A form field of the welcome card: the field style with an icon at its start.
TarnTextField {
    id: field

    property string iconName

    // Paddings do not follow the layout direction by themselves.
    leftPadding: AppState.rightToLeft ? 14 : 48
    rightPadding: AppState.rightToLeft ? 48 : 14

    Icon {
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        name: field.iconName
        size: 20
        color: field.activeFocus ? Theme.primary : Theme.onSurfaceVariant
    }
}
