import QtQuick
import QtQuick.Controls
import Tarn.Ui

// What the window shows while the account of the last run is being read: the logo, quietly.
Rectangle {
    property bool active: false

    color: Theme.surface
    Accessible.role: Accessible.Pane
    Accessible.name: "Tarn VPN"

    Column {
        anchors.centerIn: parent
        spacing: 24
        BrandLogo {
            size: Brand.logoWelcome
            anchors.horizontalCenter: parent.horizontalCenter
        }
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 28
            height: 28
            running: parent.parent.active
        }
    }
}
