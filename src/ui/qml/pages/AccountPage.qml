import QtQuick
import QtQuick.Controls
import Tarn.Ui
import Tarn.App

// The Account tab: an update offer, then the log-in form or the account itself (plan, redeem,
// devices, links for other devices, refresh, log out, delete), and the error line.
Rectangle {
    id: page
    objectName: "accountPage"

    // True exactly while this tab is selected and the window is visible and not minimised.
    property bool active: false
    // Opens the plans screen (closable).
    signal upgradeRequested()

    // Follow-ups of an operation look here first: the screen may have gone meanwhile.
    readonly property var guard: ({ alive: true })

    color: Theme.surface
    Accessible.role: Accessible.Pane
    Accessible.name: qsTrId("tab_account")
    // Quiet: a list the screen loads by itself shows no error (the backend may be out of reach).
    Component.onCompleted: if (AppState.loggedIn) AppState.loadDevicesTask(true)
    Component.onDestruction: guard.alive = false

    PageHeader {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        title: qsTrId("tab_account")
    }

    // Keeps the focused control, a new error or an opened step in view.
    FocusScroller {
        id: focusScroller
        flickable: scroller.contentItem
    }

    ScrollView {
        id: scroller
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: availableWidth

        Column {
            width: Math.min(scroller.availableWidth - 32, 640)
            x: (scroller.availableWidth - width) / 2
            spacing: 12
            bottomPadding: 24

            Card {
                objectName: "accountUpdate"
                width: parent.width
                visible: AppState.updateUrl !== ""
                SettingsRow {
                    width: parent.width
                    iconName: "system_update"
                    // Fixed English, like the release notes they point to.
                    title: "Update available"
                    subtitle: "v" + AppState.latestVersion + "  ·  your build is v" + AppState.appVersion
                    FilledButton {
                        objectName: "accountUpdateButton"
                        text: "Update"
                        onClicked: AppState.openLink(AppState.updateUrl)
                    }
                }
            }

            Card {
                width: parent.width
                visible: !AppState.hasBackend
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.Wrap
                    text: qsTrId("no_backend")
                    color: Theme.onSurface
                    font.pixelSize: Brand.bodyMedium
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            AccountLoginForm {
                objectName: "accountLogin"
                width: parent.width
                visible: AppState.hasBackend && (!AppState.loggedIn || AppState.user === undefined)
                guard: page.guard
            }
            AccountProfile {
                objectName: "accountProfile"
                width: parent.width
                visible: AppState.hasBackend && AppState.loggedIn && AppState.user !== undefined
                guard: page.guard
                onUpgradeRequested: page.upgradeRequested()
                onRevealRequested: (item) => focusScroller.revealLater(item)
            }
            ErrorLine {
                id: accountError
                objectName: "accountError"
                // Redeem and deletion say theirs where they were asked for.
                actions: ["login", "verifyCode", "resendCode", "refreshAccount", "logout", "loadDevices",
                          "removeDevice"]
                onTextChanged: if (accountError.text !== "") focusScroller.revealLater(accountError)
            }
        }
    }
}
