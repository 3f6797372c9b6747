import QtQuick
import QtQuick.Controls
import Tarn.Ui
import Tarn.App

// The seven accent colours as round swatches, wrapping when narrow. The stored one carries a ring
// and a check mark; a stored value outside the seven marks none.
Flow {
    id: swatches

    readonly property var names: ["accent_indigo", "accent_violet", "accent_cyan", "accent_green",
                                  "accent_amber", "accent_pink", "accent_slate"]

    spacing: 10

    Repeater {
        model: Brand.accentColors
        delegate: Rectangle {
            id: swatch

            required property color modelData
            required property int index
            readonly property bool chosen: AppState.accent === index

            width: 34
            height: 34
            radius: 17
            color: modelData
            border.width: chosen ? 2.5 : 0
            border.color: Theme.onSurface
            activeFocusOnTab: true
            Accessible.role: Accessible.RadioButton
            Accessible.name: qsTrId(swatches.names[index])
            Accessible.checkable: true
            Accessible.checked: chosen
            Accessible.onPressAction: choose()
            Keys.onSpacePressed: choose()
            Keys.onReturnPressed: choose()
            Keys.onEnterPressed: choose()

            function choose() { AppState.setAccent(index) }

            TarnToolTip {
                visible: mouse.containsMouse || swatch.activeFocus
                text: qsTrId(swatches.names[index])
            }

            Icon {
                anchors.centerIn: parent
                visible: swatch.chosen
                name: "check"
                size: 18
                color: "white"
            }
            Rectangle {
                anchors.fill: parent
                anchors.margins: -4
                radius: width / 2
                color: "transparent"
                border.color: Theme.primary
                border.width: swatch.activeFocus ? 2 : 0
            }
            MouseArea {
                id: mouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: swatch.choose()
            }
        }
    }
}
