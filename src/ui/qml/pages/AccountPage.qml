import QtQuick
import Tarn.Ui
import Tarn.App

// Stands in for the account screen until it is built: who is logged in, the way to the plans
// screen, and logging out.
Rectangle {
    id: page

    // True exactly while this tab is selected and the window is visible and not minimised.
    property bool active: false
    // Opens the plans screen (closable).
    signal upgradeRequested()

    color: Theme.surface
    Accessible.role: Accessible.Pane
    Accessible.name: qsTrId("tab_account")

    PageHeader {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        title: qsTrId("tab_account")
    }

    Card {
        anchors.top: header.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 48, 520)
        visible: AppState.user !== undefined

        Text {
            width: parent.width
            text: AppState.user ? AppState.user.email : ""
            color: Theme.onSurface
            font.pixelSize: Brand.titleMedium
            font.weight: Font.Bold
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Text {
            text: AppState.user ? (AppState.user.isVip ? qsTrId("plan_vip") : qsTrId("plan_free")) + " · "
                                  + qsTrId("expires") + " " + AppState.user.expiresDate : ""
            color: Theme.onSurfaceVariant
            font.pixelSize: Brand.bodyMedium
            textFormat: Text.PlainText
        }
        Row {
            spacing: 8
            TextButton {
                text: qsTrId("upgrade_premium")
                onClicked: page.upgradeRequested()
            }
            TextButton {
                text: qsTrId("logout")
                iconName: "logout"
                enabled: !AppState.busy
                onClicked: AppState.logoutTask()
            }
        }
    }
}
