import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import Tarn.Ui
import Tarn.App

// The logged-in account: e-mail, plan and expiry, the way to Premium, redeem, devices, links for
// other devices, refresh, log out and delete.
Column {
    id: profile

    // The page's guard: follow-ups run only while the page lives.
    property var guard
    signal upgradeRequested()
    // A line that just appeared and should be in view (the page scrolls).
    signal revealRequested(Item item)

    readonly property var user: AppState.user
    readonly property bool vip: user !== undefined && user.plan === "vip"

    function redeem() {
        const code = redeemField.text.trim()
        if (code === "" || AppState.busy)
            return
        const guard = profile.guard
        AppState.redeemTask(code).then(() => {
            if (guard.alive && AppState.lastRedeem)
                redeemField.text = ""
        })
    }

    function copySubscription() {
        const guard = profile.guard
        AppState.subscriptionLinkTask().then((result) => {
            if (result.code === "")
                Clipboard.setText(result.link)
            if (guard.alive)
                Messages.showError(result.code === "" ? qsTrId("sub_copied") : AppState.trError(result.code))
        })
    }

    function showShare() {
        const guard = profile.guard
        AppState.shareLinkTask().then((result) => {
            if (!guard.alive)
                return
            if (result.code !== "")
                Messages.showError(AppState.trError(result.code))
            else
                shareDialog.show(result.link, result.qr)
        })
    }

    spacing: 12

    Card {
        width: parent.width
        spacing: 4
        SettingsRow {
            objectName: "accountEmailRow"
            width: parent.width
            iconName: "person"
            title: profile.user ? profile.user.email : ""
        }
        SettingsRow {
            width: parent.width
            iconName: profile.vip ? "workspace_premium" : "card_giftcard"
            title: qsTrId("plan")
            Rectangle {
                width: chip.implicitWidth + 18
                height: 26
                radius: 13
                color: profile.vip ? Theme.primaryContainer : Theme.secondaryContainer
                Text {
                    id: chip
                    anchors.centerIn: parent
                    text: profile.vip ? qsTrId("plan_vip") : qsTrId("plan_free")
                    color: profile.vip ? Theme.onPrimaryContainer : Theme.onSecondaryContainer
                    font.pixelSize: Brand.bodySmall
                    font.weight: Font.Bold
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
        SettingsRow {
            objectName: "accountExpiry"
            width: parent.width
            iconName: "event"
            title: qsTrId("expires")
            subtitle: profile.user && profile.user.expiresDate !== "" ? profile.user.expiresDate : "-"
            Text {
                objectName: "accountActive"
                text: profile.user && profile.user.active ? qsTrId("active") : qsTrId("expired")
                color: profile.user && profile.user.active ? Brand.connectedGreen : Theme.error
                font.pixelSize: Brand.bodyMedium
                font.weight: Font.Bold
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    GradientButton {
        objectName: "accountUpgrade"
        width: parent.width
        iconName: "workspace_premium"
        text: profile.vip && profile.user.active ? qsTrId("renew") : qsTrId("upgrade_premium")
        onClicked: profile.upgradeRequested()
    }

    Card {
        width: parent.width
        spacing: 10
        SectionTitle { text: qsTrId("redeem_title") }
        RowLayout {
            width: parent.width
            spacing: 10
            TarnTextField {
                id: redeemField
                objectName: "accountRedeemField"
                Layout.fillWidth: true
                placeholderText: qsTrId("redeem_hint")
                // Named by its label, not by its sample text.
                Accessible.name: qsTrId("redeem_title")
                inputMethodHints: Qt.ImhPreferUppercase | Qt.ImhNoPredictiveText
                onAccepted: profile.redeem()
            }
            FilledButton {
                objectName: "accountRedeemButton"
                text: qsTrId("redeem_btn")
                implicitHeight: Brand.buttonHeight
                enabled: !AppState.busy
                onClicked: profile.redeem()
            }
        }
        Text {
            objectName: "accountRedeemResult"
            width: parent.width
            visible: AppState.lastRedeem !== undefined
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            text: AppState.lastRedeem
                  ? qsTrId("redeem_ok", AppState.lastRedeem.days)
                        .replace("{days}", AppState.lastRedeem.days)
                        .replace("{plan}", AppState.lastRedeem.plan === "vip" ? qsTrId("plan_vip") : qsTrId("plan_free"))
                  : ""
            color: Brand.connectedGreen
            font.pixelSize: Brand.bodyMedium
            textFormat: Text.PlainText
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        // A refused code is said under the field it was typed in.
        ErrorLine {
            id: redeemError
            objectName: "accountRedeemError"
            horizontalAlignment: Text.AlignLeft
            actions: ["redeem"]
            onTextChanged: if (redeemError.text !== "") profile.revealRequested(redeemError)
        }
    }

    AccountDevices {
        width: parent.width
    }

    Card {
        width: parent.width
        padding: 8
        spacing: 0
        SettingsRow {
            objectName: "accountSubscription"
            width: parent.width
            iconName: "link"
            title: qsTrId("sub_title")
            subtitle: qsTrId("sub_body")
            clickable: !AppState.busy
            opacity: AppState.busy ? 0.5 : 1
            onClicked: profile.copySubscription()
            Icon { name: "content_copy"; size: 18; color: Theme.onSurfaceVariant }
        }
        SettingsRow {
            objectName: "accountShare"
            width: parent.width
            visible: AppState.canShare
            iconName: "qr_code_2"
            title: qsTrId("share_title")
            subtitle: qsTrId("share_body")
            clickable: !AppState.busy
            opacity: AppState.busy ? 0.5 : 1
            onClicked: profile.showShare()
            Icon {
                // Glyphs do not mirror: the arrow points onwards in either direction of reading.
                name: AppState.rightToLeft ? "chevron_left" : "chevron_right"
                size: 20
                color: Theme.onSurfaceVariant
            }
        }
    }

    Flow {
        width: parent.width
        spacing: 8
        FilledButton {
            objectName: "accountRefresh"
            text: qsTrId("refresh")
            iconName: "refresh"
            outlined: true
            enabled: !AppState.busy
            onClicked: {
                const guard = profile.guard
                AppState.refreshAccountTask().then(() => {
                    if (guard.alive)
                        AppState.loadDevicesTask()
                })
            }
        }
        TextButton {
            objectName: "accountLogout"
            text: qsTrId("logout")
            iconName: "logout"
            enabled: !AppState.busy
            onClicked: AppState.logoutTask()
        }
        TextButton {
            objectName: "accountDelete"
            text: qsTrId("delete_account")
            iconName: "delete_outline"
            tint: Theme.error
            enabled: !AppState.busy
            onClicked: deleteDialog.open()
        }
    }

    AccountShareDialog {
        id: shareDialog
        objectName: "shareDialog"
    }
    AccountDeleteDialog {
        id: deleteDialog
        objectName: "deleteDialog"
    }
}
