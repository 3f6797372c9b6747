import QtQuick
import Tarn.Ui

// What the window shows while it starts and while the account of the last run is being read: the
// logo, quietly, with three dots. Plain Qt Quick, so it can be the window's first frame before any
// Controls style is loaded. Nothing in it moves: the window is drawn once while the screens are
// made, rather than every step of an animation taking the processor from them.
Rectangle {
    id: view

    component Dot: Rectangle {
        width: 8
        height: 8
        radius: 4
        color: Theme.primary
    }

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
            // Three still dots, fading from the first.
            Dot {}
            Dot { opacity: 0.7 }
            Dot { opacity: 0.4 }
        }
    }
}
