import QtQuick
import Tarn.Ui

// What the window shows while it starts and while the account of the last run is being read: the
// logo, quietly, with three dots that pulse while it is seen. Plain Qt Quick, so it can be the
// window's first frame before any Controls style is loaded.
Rectangle {
    id: view

    property bool active: false

    color: Theme.surface
    Accessible.role: Accessible.Pane
    Accessible.name: "Tarn VPN"

    Column {
        anchors.centerIn: parent
        spacing: 28
        BrandLogo {
            size: Brand.logoWelcome
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            Repeater {
                model: 3
                Rectangle {
                    required property int index

                    width: 8
                    height: 8
                    radius: 4
                    color: Theme.primary
                    opacity: 0.25
                    SequentialAnimation on opacity {
                        running: view.active
                        loops: Animation.Infinite
                        PauseAnimation { duration: index * 200 }
                        NumberAnimation { to: 1; duration: 300 }
                        NumberAnimation { to: 0.25; duration: 300 }
                        PauseAnimation { duration: (2 - index) * 200 + 200 }
                    }
                }
            }
        }
    }
}
