import QtQuick
import Tarn.Ui

// The navigation rail of a wide window: the logo at its top, then every destination with its label.
Rectangle {
    id: rail

    // [{iconName, selectedIconName, label}]
    property var destinations: []
    property int current: 0
    signal chosen(int index)

    implicitWidth: 88
    color: Theme.navigation

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 0

        Item { width: 1; height: 8 }
        BrandLogo {
            size: Brand.logoRail
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Item { width: 1; height: 16 }
        Column {
            spacing: 12
            anchors.horizontalCenter: parent.horizontalCenter
            Repeater {
                model: rail.destinations
                NavDestination {
                    required property var modelData
                    required property int index
                    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
                    width: 80
                    text: modelData.label
                    iconName: modelData.iconName
                    selectedIconName: modelData.selectedIconName
                    selected: index === rail.current
                    onClicked: rail.chosen(index)
                }
            }
        }
    }
}
