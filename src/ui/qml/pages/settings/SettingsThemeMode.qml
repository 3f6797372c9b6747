import QtQuick
import QtQuick.Layouts
import Tarn.Ui
import Tarn.App

// The theme mode as a segmented button: System, Light, Dark. The stored mode is selected ("system"
// for anything else); the selected segment is filled, without a check mark.
Rectangle {
    id: segments

    readonly property var choices: [
        { value: "system", iconName: "brightness_auto", label: qsTrId("theme_system") },
        { value: "light", iconName: "light_mode", label: qsTrId("theme_light") },
        { value: "dark", iconName: "dark_mode", label: qsTrId("theme_dark") }
    ]
    readonly property string selected: AppState.themeMode === "light" || AppState.themeMode === "dark"
                                       ? AppState.themeMode : "system"

    implicitHeight: 44
    radius: height / 2
    color: "transparent"
    border.color: Theme.outline
    border.width: 1
    clip: true

    RowLayout {
        anchors.fill: parent
        anchors.margins: 1
        spacing: 0

        Repeater {
            model: segments.choices
            delegate: Segment {}
        }
    }

    component Segment: Rectangle {
        id: segment

        required property var modelData
        required property int index
        readonly property bool chosen: segments.selected === modelData.value

        Layout.fillWidth: true
        Layout.fillHeight: true
        color: chosen ? Theme.secondaryContainer
                      : (mouse.containsMouse ? Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.06) : "transparent")
        radius: index === 1 ? 0 : height / 2
        activeFocusOnTab: true
        Accessible.role: Accessible.RadioButton
        Accessible.name: modelData.label
        Accessible.checkable: true
        Accessible.checked: chosen
        Accessible.onPressAction: choose()
        Keys.onSpacePressed: choose()
        Keys.onReturnPressed: choose()
        Keys.onEnterPressed: choose()

        function choose() { AppState.setThemeMode(modelData.value) }

        // Square the inner corners of the outer segments (anchors follow right-to-left layouts).
        Rectangle {
            visible: segment.index !== 1
            color: segment.color
            width: parent.width / 2
            height: parent.height
            anchors.left: segment.index === 0 ? undefined : parent.left
            anchors.right: segment.index === 0 ? parent.right : undefined
        }
        Rectangle {
            visible: segment.index > 0
            width: 1
            height: parent.height
            anchors.left: parent.left
            color: Theme.outline
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: 2
            radius: segment.radius
            color: "transparent"
            border.color: Theme.primary
            border.width: segment.activeFocus ? 2 : 0
        }
        Row {
            anchors.centerIn: parent
            spacing: 6
            Icon {
                name: segment.modelData.iconName
                size: 18
                color: segment.chosen ? Theme.onSecondaryContainer : Theme.onSurface
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: segment.modelData.label
                color: segment.chosen ? Theme.onSecondaryContainer : Theme.onSurface
                font.pixelSize: Brand.titleSmall
                font.weight: Font.Medium
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: segment.choose()
        }
    }
}
