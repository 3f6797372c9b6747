import QtQuick
import QtQuick.Controls
import Tarn.Ui

// Redeems a code instead of paying. Confirming closes the dialog and hands the typed text on;
// Enter in the field does not close it.
TarnDialog {
    id: dialog

    signal redeemRequested(string code)

    width: Math.min(parent ? parent.width - 48 : 400, 420)
    title: qsTrId("redeem_title")
    onOpened: {
        field.text = ""
        field.forceActiveFocus()
    }
    onClosed: field.text = ""

    TarnTextField {
        id: field
        objectName: "plansRedeemField"
        width: parent.width
        placeholderText: qsTrId("redeem_hint")
        // Named by what it is for, not by its sample text.
        Accessible.name: qsTrId("redeem_title")
        inputMethodHints: Qt.ImhPreferUppercase | Qt.ImhNoPredictiveText
    }

    footer: DialogButtons {
        TextButton {
            text: qsTrId("cancel")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        FilledButton {
            objectName: "plansRedeemConfirm"
            text: qsTrId("redeem_btn")
            onClicked: {
                const code = field.text
                dialog.close()
                dialog.redeemRequested(code)
            }
        }
    }
}
