import QtQuick
import QtQuick.Controls
import Tarn.Ui

// Redeems a code instead of paying. Confirming closes the dialog and hands the typed text on;
// Enter in the field does not close it.
Dialog {
    id: dialog

    signal redeemRequested(string code)

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 400, 420)
    modal: true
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
        inputMethodHints: Qt.ImhPreferUppercase | Qt.ImhNoPredictiveText
    }

    footer: DialogButtonBox {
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
