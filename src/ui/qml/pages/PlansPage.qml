import QtQuick
import QtQuick.Controls
import Tarn.Ui
import Tarn.App

// Stands in for the plans screen until it is built: the close button (when closable), logo, title.
Rectangle {
    id: page

    // True while the plans screen fills the window and the window is visible and not minimised.
    property bool active: false
    // False while the account needs payment: the paywall then offers no way back.
    property bool closable: true
    // The close button: the root clears the upgrade request (an order being paid keeps the screen).
    signal closeRequested()

    color: Theme.surface
    Accessible.role: Accessible.Pane
    Accessible.name: title.text

    IconButton {
        visible: page.closable
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.margins: 12
        iconName: "close"
        tip: qsTrId("close")
        onClicked: page.closeRequested()
    }

    Column {
        anchors.centerIn: parent
        spacing: 16
        BrandLogo {
            size: Brand.logoPlans
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Text {
            id: title
            anchors.horizontalCenter: parent.horizontalCenter
            text: !AppState.needsPayment ? qsTrId("paywall_title")
                                          : (AppState.user && AppState.user.isVip ? qsTrId("paywall_title_plan_expired")
                                                                                  : qsTrId("paywall_title_expired"))
            color: Theme.onSurface
            font.pixelSize: Brand.headlineSmall
            font.weight: Font.Bold
            textFormat: Text.PlainText
        }
    }
}
