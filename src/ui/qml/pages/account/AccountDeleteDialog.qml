import QtQuick
import QtQuick.Controls
import Tarn.Ui
import Tarn.App

// Deleting the account asks for the password; an empty one sends nothing. The dialog stays open
// while the deletion runs, so a refusal ("Wrong password.") is read where the password was typed;
// a deletion that goes through leaves the account, and the screen with it.
TarnDialog {
    id: dialog

    // The screen's guard: follow-ups run only while it lives.
    property var guard: ({ alive: true })

    function confirm() {
        // Taken as typed: a password may begin or end with spaces.
        const typed = password.text
        if (typed === "" || AppState.busy)
            return
        const guard = dialog.guard
        AppState.deleteAccountTask(typed).then((code) => {
            if (guard.alive && code === "")
                dialog.close()
        })
    }

    width: Math.min(parent ? parent.width - 48 : 420, 440)
    title: qsTrId("delete_account")
    onAboutToShow: password.clear()
    onOpened: password.forceActiveFocus()
    onClosed: {
        password.clear()
        AppState.dismissError()
    }

    Column {
        // A dialog is outside the window's mirrored content.
        LayoutMirroring.enabled: AppState.rightToLeft
        LayoutMirroring.childrenInherit: true
        width: parent.width
        spacing: 12
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            text: qsTrId("delete_confirm")
            color: Theme.onSurface
            font.pixelSize: Brand.bodyMedium
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        TarnTextField {
            id: password
            objectName: "deletePassword"
            width: parent.width
            placeholderText: qsTrId("password")
            echoMode: TextInput.Password
            passwordCharacter: "•"
            Accessible.passwordEdit: true
            onAccepted: dialog.confirm()
        }
        ErrorLine {
            objectName: "deleteError"
            horizontalAlignment: Text.AlignLeft
            actions: ["deleteAccount"]
        }
    }

    footer: DialogButtons {
        TextButton {
            text: qsTrId("cancel")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        FilledButton {
            objectName: "deleteConfirm"
            text: qsTrId("delete_btn")
            tint: Theme.error
            enabled: !AppState.busy
            onClicked: dialog.confirm()
        }
    }
}
