import QtQuick
import QtQuick.Controls
import Tarn.Ui
import Tarn.App

// Deleting the account asks for the password; an empty one sends nothing.
TarnDialog {
    id: dialog

    width: Math.min(parent ? parent.width - 48 : 420, 440)
    title: qsTrId("delete_account")
    onAboutToShow: password.text = ""
    onOpened: password.forceActiveFocus()
    onClosed: password.text = ""

    Column {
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
            onClicked: {
                // Taken as typed: a password may begin or end with spaces.
                const typed = password.text
                dialog.close()
                if (typed !== "" && !AppState.busy)
                    AppState.deleteAccountTask(typed)
            }
        }
    }
}
