import QtQuick
import QtQuick.Layouts
import Tarn.Ui
import Tarn.App

// Stands in for the home screen until it is built: the status, a connect button and the way to the
// plans screen.
Rectangle {
    id: page

    // True exactly while this tab is selected and the window is visible and not minimised.
    property bool active: false
    // Opens the plans screen (closable).
    signal upgradeRequested()

    readonly property var statusKeys: ({ disconnected: "status_disconnected", connecting: "status_connecting",
                                         connected: "status_connected", error: "status_error" })

    color: Theme.surface
    Accessible.role: Accessible.Pane
    Accessible.name: qsTrId("tab_home")

    PageHeader {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        title: qsTrId("tab_home")
        TextButton {
            visible: AppState.user !== undefined
            text: qsTrId("upgrade")
            iconName: "workspace_premium"
            onClicked: page.upgradeRequested()
        }
    }

    DashTile {
        anchors.top: header.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 48, 520)
        iconName: "speed"
        title: qsTrId(page.statusKeys[AppState.status] || "status_disconnected")

        GradientButton {
            width: parent.width
            iconName: "power_settings_new"
            busy: AppState.status === "connecting"
            enabled: AppState.canConnect || AppState.status !== "disconnected"
            text: AppState.status === "connected" || AppState.status === "connecting" ? qsTrId("btn_disconnect")
                                                                                      : qsTrId("btn_connect")
            onClicked: AppState.toggleConnectTask()
        }
        ErrorLine {
            code: AppState.error
        }
    }
}
