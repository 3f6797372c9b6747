import QtQuick
import QtQuick.Controls
import Tarn.Ui
import Tarn.App

// Stands in for the plans screen until it is built: the close button (when closable), a way to pay
// for the first plan, the payment steps in brief, and a redeem code.
Rectangle {
    id: page

    // True while the plans screen fills the window and the window is visible and not minimised.
    property bool active: false
    // False while the account needs payment: the paywall then offers no way back.
    property bool closable: true
    // The close button: the root clears the upgrade request (an order being paid keeps the screen).
    signal closeRequested()

    readonly property var order: AppState.order
    readonly property var plan: AppState.plans.length > 0 ? AppState.plans[0] : undefined

    color: Theme.surface
    Accessible.role: Accessible.Pane
    Accessible.name: title.text
    Component.onCompleted: if (AppState.plans.length === 0 || AppState.methods.length === 0) AppState.loadPlansTask()

    IconButton {
        visible: page.closable
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.margins: 12
        iconName: "close"
        tip: qsTrId("close")
        onClicked: page.closeRequested()
    }
    Row {
        visible: AppState.needsPayment
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        TextButton {
            text: qsTrId("refresh")
            enabled: !AppState.busy
            onClicked: AppState.refreshAccountTask()
        }
        TextButton {
            text: qsTrId("logout")
            enabled: !AppState.busy
            onClicked: AppState.logoutTask()
        }
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 14

        BrandLogo {
            size: Brand.logoPlans
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Text {
            id: title
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.order && page.order.status === "paid" ? qsTrId("welcome_vip")
                  : !AppState.needsPayment ? qsTrId("paywall_title")
                  : (AppState.user && AppState.user.isVip ? qsTrId("paywall_title_plan_expired")
                                                          : qsTrId("paywall_title_expired"))
            color: Theme.onSurface
            font.pixelSize: Brand.headlineSmall
            font.weight: Font.Bold
            textFormat: Text.PlainText
        }
        Text {
            width: parent.width
            visible: page.order !== undefined && page.order.status !== "paid"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: page.order ? qsTrId("pay_exactly") + " ¥" + (page.order.amountCents / 100).toFixed(2) + "  ·  "
                               + qsTrId("pay_note") + " " + page.order.note : ""
            color: Theme.onSurface
            font.pixelSize: Brand.bodyLarge
            textFormat: Text.PlainText
        }
        GradientButton {
            width: parent.width
            busy: AppState.busy
            enabled: page.order ? page.order.status === "paid" || (!page.order.claimed && page.order.status !== "rejected")
                                : page.plan !== undefined && AppState.methods.length > 0
            iconName: page.order ? "check_circle" : "lock_open"
            text: !page.order ? qsTrId("continue")
                  : page.order.status === "paid" ? qsTrId("start_using")
                  : page.order.claimed ? qsTrId("waiting_title") : qsTrId("i_paid")
            onClicked: {
                if (!page.order) {
                    AppState.startOrderTask(page.plan.id, AppState.methods[0])
                } else if (page.order.status === "paid") {
                    AppState.cancelOrderView()
                    page.closeRequested()
                } else {
                    AppState.claimOrderTask()
                }
            }
        }
        TarnTextField {
            id: redeem
            width: parent.width
            visible: !page.order
            placeholderText: qsTrId("redeem_hint")
            inputMethodHints: Qt.ImhPreferUppercase
        }
        TextButton {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !page.order
            text: qsTrId("redeem_btn")
            enabled: !AppState.busy && redeem.text.trim() !== ""
            onClicked: AppState.redeemTask(redeem.text.trim()).then(() => {
                if (AppState.lastRedeem && page.closable)
                    page.closeRequested()
            })
        }
        ErrorLine {
            code: AppState.error
        }
    }
}
