import QtQuick
import Tarn.Ui
import Tarn.App

// The e-mail code step of a sign-up or log-in: shown while AppState holds the address awaiting a
// code. `verifyRequested` carries the typed code, trimmed; `field` is the code field while the step
// is open. Its controls are made when it opens: most starts never ask for a code.
Column {
    id: step

    readonly property Item field: body.item ? body.item.field : null
    signal verifyRequested(string code)

    readonly property string hint: qsTrId("code_hint").replace("{email}", AppState.pendingEmail)

    visible: AppState.pendingEmail !== ""
    // A step that opens takes the focus into its field (which brings it into view).
    onVisibleChanged: if (visible && field) field.forceActiveFocus()

    Loader {
        id: body
        width: parent.width
        active: AppState.pendingEmail !== ""
        onLoaded: if (step.visible) item.field.forceActiveFocus()
        sourceComponent: Column {
            property alias field: code
            spacing: 10

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                text: qsTrId("code_title")
                color: Theme.onSurface
                font.pixelSize: Brand.titleMedium
                font.weight: Font.Bold
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                text: step.hint
                color: Theme.onSurfaceVariant
                font.pixelSize: Brand.bodyMedium
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            TarnTextField {
                id: code
                objectName: "codeField"
                width: parent.width
                iconName: "mail"
                placeholderText: qsTrId("code_verify")
                Accessible.name: qsTrId("code_title")
                Accessible.description: step.hint
                inputMethodHints: Qt.ImhDigitsOnly
                maximumLength: 6
                onAccepted: step.verifyRequested(text.trim())
            }
            GradientButton {
                objectName: "codeVerify"
                width: parent.width
                busy: AppState.busy
                text: qsTrId("code_verify")
                onClicked: step.verifyRequested(code.text.trim())
            }
            TextButton {
                objectName: "codeResend"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTrId("code_resend")
                enabled: !AppState.busy
                onClicked: AppState.resendCodeTask()
            }
        }
    }
}
