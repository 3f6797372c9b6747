import QtQuick
import QtQuick.Controls
import Tarn.Ui

// A segmented control: one equal-width segment per option ({value, label, icon}); the selected one
// filled in the primary colour. While not `accepting`, it shows the value dimmed and takes no taps
// (the screen says why next to it).
Rectangle {
    id: segments

    property var options: []
    property var selected
    property bool accepting: true
    signal chosen(var value)

    implicitHeight: 44
    radius: 14
    opacity: accepting ? 1 : 0.55
    color: Qt.rgba(Theme.surfaceContainerHighest.r, Theme.surfaceContainerHighest.g,
                   Theme.surfaceContainerHighest.b, 0.6)

    Row {
        anchors.fill: parent
        anchors.margins: 4

        Repeater {
            model: segments.options

            // A radio button underneath: a control's own role wins over one set here once a screen
            // reader is listening, and a segment is one choice of several.
            RadioButton {
                id: segment

                readonly property bool isSelected: modelData.value === segments.selected

                width: (segments.width - 8) / Math.max(1, segments.options.length)
                height: parent.height
                enabled: segments.accepting
                focusPolicy: Qt.StrongFocus
                // The choice is the screen's to make (it may refuse it): a tap does not check by itself.
                checkable: false
                autoExclusive: false
                checked: isSelected
                // Its name to a screen reader (the control names itself by its text).
                text: modelData.label
                padding: 0
                spacing: 0
                indicator: null
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData.label
                Accessible.checked: isSelected
                Accessible.checkable: true
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: if (segments.accepting) segments.chosen(modelData.value)

                background: Rectangle {
                    radius: 11
                    color: segment.isSelected ? Theme.primary : "transparent"
                    border.width: segment.visualFocus ? 2 : 0
                    border.color: Theme.onSurface
                    Behavior on color {
                        ColorAnimation { duration: 180 }
                    }
                }
                contentItem: Item {
                    Row {
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, segment.width - 12)
                        spacing: 6
                        Icon {
                            id: segmentIcon
                            anchors.verticalCenter: parent.verticalCenter
                            name: modelData.icon
                            size: 17
                            color: segment.isSelected ? Theme.onPrimary : Theme.onSurfaceVariant
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, segment.width - 12 - segmentIcon.width - 6)
                            text: segment.text
                            elide: Text.ElideRight
                            font.pixelSize: Brand.bodyMedium
                            font.weight: Font.DemiBold
                            color: segment.isSelected ? Theme.onPrimary : Theme.onSurfaceVariant
                            textFormat: Text.PlainText
                        }
                    }
                }
            }
        }
    }
}
