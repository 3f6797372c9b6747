import QtQuick
import QtQuick.Controls
import Tarn.Ui
import Tarn.App

// The paywall and plan purchase: plan cards with their prices, the payment method, the pay button
// and a redeem code. While an order is held the payment view takes the plan list's place.
Rectangle {
    id: page

    // True while the plans screen fills the window and the window is visible and not minimised.
    property bool active: false
    // False while the account needs payment: the paywall then offers no way back.
    property bool closable: true
    // The close button: the root clears the upgrade request (an order being paid keeps the screen).
    signal closeRequested()

    // What the user tapped; the defaults below are worked out afresh and never written back.
    property string tappedPlan
    property string tappedMethod
    readonly property string planId: {
        if (tappedPlan !== "")
            return tappedPlan
        const plans = AppState.plans
        const popular = plans.find(p => p.popular)
        return popular ? popular.id : (plans.length > 0 ? plans[0].id : "")
    }
    readonly property string method: AppState.methods.indexOf(tappedMethod) >= 0
                                     ? tappedMethod : (AppState.methods.length > 0 ? AppState.methods[0] : "")
    readonly property var plan: AppState.plans.find(p => p.id === planId)
    readonly property var guard: ({ alive: true })

    function pay() {
        if (AppState.busy || planId === "" || method === "")
            return
        AppState.startOrderTask(planId, method)
    }

    function redeem(text) {
        const code = text.trim()
        if (code === "")
            return
        const guard = page.guard
        AppState.redeemTask(code).then(() => {
            if (guard.alive && AppState.lastRedeem && AppState.user && AppState.user.active && page.closable)
                page.closeRequested()
        })
    }

    color: Theme.surface
    Accessible.role: Accessible.Pane
    Accessible.name: title.text
    Component.onCompleted: if (AppState.plans.length === 0 || AppState.methods.length === 0) AppState.loadPlansTask()
    Component.onDestruction: guard.alive = false

    Loader {
        anchors.fill: parent
        active: AppState.order !== undefined
        visible: active
        sourceComponent: PlansPayment {
            onCloseRequested: page.closeRequested()
        }
    }

    // Keeps the focused control, a new error or an opened step in view.
    FocusScroller {
        id: focusScroller
        flickable: scroller.contentItem
    }

    ScrollView {
        id: scroller
        objectName: "plansList"
        anchors.fill: parent
        visible: AppState.order === undefined
        contentWidth: availableWidth

        Column {
            width: Math.min(scroller.availableWidth - 32, 480)
            x: (scroller.availableWidth - width) / 2
            topPadding: 12
            bottomPadding: 24
            spacing: 12

            Item {
                width: parent.width
                height: 40
                IconButton {
                    objectName: "plansClose"
                    visible: page.closable
                    anchors.left: parent.left
                    iconName: "close"
                    tip: qsTrId("close")
                    onClicked: page.closeRequested()
                }
                Row {
                    visible: AppState.needsPayment
                    anchors.right: parent.right
                    TextButton {
                        objectName: "plansRefresh"
                        text: qsTrId("refresh")
                        enabled: !AppState.busy
                        onClicked: AppState.refreshAccountTask()
                    }
                    TextButton {
                        objectName: "plansLogout"
                        text: qsTrId("logout")
                        enabled: !AppState.busy
                        onClicked: AppState.logoutTask()
                    }
                }
            }

            BrandLogo {
                size: Brand.logoPlans
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Text {
                id: title
                objectName: "plansTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: !AppState.needsPayment ? qsTrId("paywall_title")
                      : (AppState.user && AppState.user.isVip ? qsTrId("paywall_title_plan_expired")
                                                              : qsTrId("paywall_title_expired"))
                color: Theme.onSurface
                font.pixelSize: Brand.headlineSmall
                font.weight: Font.Bold
                textFormat: Text.PlainText
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTrId("paywall_subtitle")
                color: Theme.onSurfaceVariant
                font.pixelSize: Brand.bodyLarge
                textFormat: Text.PlainText
            }

            Column {
                width: parent.width
                spacing: 6
                Repeater {
                    model: ["benefit_speed", "benefit_servers", "benefit_devices", "benefit_privacy"]
                    Row {
                        required property string modelData
                        width: parent.width
                        spacing: 10
                        Icon {
                            name: "check_circle"
                            size: 18
                            color: Brand.connectedGreen
                        }
                        Text {
                            width: parent.width - 28
                            horizontalAlignment: Text.AlignLeft
                            wrapMode: Text.Wrap
                            text: qsTrId(modelData)
                            color: Theme.onSurface
                            font.pixelSize: Brand.bodyMedium
                            textFormat: Text.PlainText
                        }
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 14
                topPadding: 6
                Repeater {
                    model: AppState.plans
                    PlansCard {
                        required property var modelData
                        objectName: "plan_" + modelData.id
                        width: parent.width
                        plan: modelData
                        selected: modelData.id === page.planId
                        onTapped: page.tappedPlan = modelData.id
                    }
                }
            }
            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: AppState.plans.length === 0 && AppState.busy
                running: visible
            }
            ErrorLine {
                id: plansLoadError
                objectName: "plansLoadError"
                visible: AppState.plans.length === 0 && !AppState.busy
                // Without plans the reason is the load's failure; none known means none was reached.
                code: AppState.errorAction === "loadPlans" && AppState.error !== "" ? AppState.error : "network"
                onTextChanged: if (plansLoadError.text !== "") focusScroller.revealLater(plansLoadError)
            }

            Text {
                width: parent.width
                visible: AppState.plans.length > 0 && AppState.methods.length === 0
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTrId("pay_not_ready")
                color: Theme.error
                font.pixelSize: Brand.bodyMedium
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Column {
                width: parent.width
                visible: AppState.methods.length > 0
                spacing: 10
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    text: qsTrId("pay_with")
                    color: Theme.onSurfaceVariant
                    font.pixelSize: Brand.titleSmall
                    font.weight: Font.DemiBold
                    textFormat: Text.PlainText
                }
                Row {
                    id: methodRow
                    width: parent.width
                    spacing: 10
                    Repeater {
                        model: AppState.methods
                        PlansMethodTile {
                            required property string modelData
                            width: (methodRow.width - methodRow.spacing * (AppState.methods.length - 1))
                                   / AppState.methods.length
                            method: modelData
                            selected: modelData === page.method
                            onTapped: page.tappedMethod = modelData
                        }
                    }
                }
                GradientButton {
                    objectName: "plansPay"
                    width: parent.width
                    iconName: "lock_open"
                    busy: AppState.busy
                    enabled: page.planId !== "" && page.method !== ""
                    text: page.plan ? qsTrId("pay_btn").replace("{price}", page.plan.price) : qsTrId("continue")
                    onClicked: page.pay()
                }
            }

            ErrorLine {
                id: plansError
                objectName: "plansError"
                visible: text !== "" && AppState.plans.length > 0
                actions: ["loadPlans", "startOrder", "redeem", "refreshAccount", "logout"]
                onTextChanged: if (plansError.text !== "") focusScroller.revealLater(plansError)
            }
            TextButton {
                objectName: "plansHaveCode"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTrId("have_code")
                enabled: !AppState.busy
                onClicked: redeemDialog.open()
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTrId("pay_footer")
                color: Theme.onSurfaceVariant
                font.pixelSize: Brand.bodySmall
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    PlansRedeemDialog {
        id: redeemDialog
        onRedeemRequested: (code) => page.redeem(code)
    }
}
