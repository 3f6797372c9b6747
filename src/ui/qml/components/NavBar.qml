import QtQuick
import Tarn.Ui

// The bottom navigation bar of a narrow window: every destination, only the selected one labelled.
Rectangle {
    id: bar

    property var destinations: []
    property int current: 0
    signal chosen(int index)

    implicitHeight: Brand.navBarHeight
    color: Theme.navigation

    Row {
        anchors.fill: parent
        Repeater {
            model: bar.destinations
            NavDestination {
                required property var modelData
                required property int index
                width: bar.width / Math.max(1, bar.destinations.length)
                height: bar.height
                pillWidth: 64
                alwaysLabelled: false
                text: modelData.label
                iconName: modelData.iconName
                selectedIconName: modelData.selectedIconName
                selected: index === bar.current
                onClicked: bar.chosen(index)
            }
        }
    }
}
