import QtQuick
import QtQuick.Controls
import Tarn.Ui
import Tarn.App

// Stands in for the welcome screen until it is built: logo, name, tagline and the settings button.
Rectangle {
    id: page

    // True while the welcome screen fills the window and the window is visible and not minimised.
    property bool active: false
    // The gear button: the root shows the Settings tab, and the welcome does not return this run.
    signal settingsRequested()

    color: Theme.surface
    Accessible.role: Accessible.Pane
    Accessible.name: qsTrId("tagline")

    IconButton {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        iconName: "settings"
        tip: qsTrId("tab_settings")
        onClicked: page.settingsRequested()
    }

    Column {
        anchors.centerIn: parent
        spacing: 16
        BrandLogo {
            size: Brand.logoWelcome
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Tarn VPN"
            color: Theme.onSurface
            font.pixelSize: Brand.headlineSmall + 4
            font.weight: Font.ExtraBold
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTrId("tagline")
            color: Theme.onSurfaceVariant
            font.pixelSize: Brand.bodyLarge
            textFormat: Text.PlainText
        }
    }
}
