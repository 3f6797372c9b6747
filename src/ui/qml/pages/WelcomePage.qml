import QtQuick
import QtQuick.Controls
import Tarn.Ui
import Tarn.App

// Stands in for the welcome screen until it is built: just enough to start a trial or log in (with
// the e-mail code), and the settings button.
Rectangle {
    id: page

    // True while the welcome screen fills the window and the window is visible and not minimised.
    property bool active: false
    // The gear button: the root shows the Settings tab, and the welcome does not return this run.
    signal settingsRequested()

    property bool loginMode: false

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
        width: Math.min(parent.width - 48, 400)
        spacing: 14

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
        TarnTextField {
            id: email
            width: parent.width
            visible: !AppState.pendingEmail
            placeholderText: qsTrId("email")
            inputMethodHints: Qt.ImhEmailCharactersOnly
        }
        TarnTextField {
            id: password
            width: parent.width
            visible: !AppState.pendingEmail
            placeholderText: qsTrId("password")
            echoMode: TextInput.Password
        }
        TarnTextField {
            id: code
            width: parent.width
            visible: AppState.pendingEmail !== ""
            placeholderText: qsTrId("code_title")
            inputMethodHints: Qt.ImhDigitsOnly
        }
        GradientButton {
            width: parent.width
            busy: AppState.busy
            text: AppState.pendingEmail ? qsTrId("code_verify") : (page.loginMode ? qsTrId("login") : qsTrId("start_trial"))
            onClicked: AppState.pendingEmail ? AppState.verifyCodeTask(code.text.trim())
                                             : AppState.loginTask(email.text.trim(), password.text, !page.loginMode)
        }
        TextButton {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !AppState.pendingEmail
            text: page.loginMode ? qsTrId("switch_to_trial") : qsTrId("switch_to_login")
            onClicked: page.loginMode = !page.loginMode
        }
        ErrorLine {
            code: AppState.error === "email_not_verified" ? "" : AppState.error
        }
    }
}
