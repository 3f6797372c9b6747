import QtQuick
import Tarn.Ui
import Tarn.App

// Stands in for the screen until it is built: its top bar only.
Rectangle {
    id: page

    // True exactly while this tab is selected and the window is visible and not minimised.
    property bool active: false

    color: Theme.surface
    Accessible.role: Accessible.Pane
    Accessible.name: qsTrId("tab_connections")

    PageHeader {
        anchors.left: parent.left
        anchors.right: parent.right
        title: qsTrId("tab_connections")
    }
}
