import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarn.Ui
import Tarn.App

// The advanced card: opened, the list of backend addresses, one per line. Filled once when made;
// what is typed stays until saved. Saving refuses unsafe entries (shown under the field, nothing
// saved) and otherwise stores the list and says "Saved".
Card {
    id: card

    property bool open: false
    property var refused: []
    property bool saving: false
    property bool alive: true

    // Another list ends the log-in: that is asked first.
    function save() {
        if (AppState.backendsChangeSignsOut(field.text.split("\n")))
            confirm.open()
        else
            store()
    }

    function store() {
        saving = true
        AppState.setBackendsTask(field.text.split("\n")).then((entries) => {
            if (!card.alive)
                return
            card.saving = false
            card.refused = entries
            if (entries.length === 0)
                Messages.showError(qsTrId("saved"))
        })
    }

    padding: 8
    spacing: 4
    Component.onDestruction: alive = false

    TarnDialog {
        id: confirm
        objectName: "backendsConfirm"
        width: Math.min(parent ? parent.width - 48 : 420, 440)
        title: qsTrId("settings_backend")

        Text {
            // A dialog is outside the window's mirrored content.
            LayoutMirroring.enabled: AppState.rightToLeft
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            text: qsTrId("backend_signout_confirm")
            color: Theme.onSurface
            font.pixelSize: Brand.bodyMedium
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        footer: DialogButtons {
            TextButton {
                objectName: "backendsConfirmCancel"
                text: qsTrId("cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            FilledButton {
                objectName: "backendsConfirmSave"
                text: qsTrId("save")
                onClicked: {
                    confirm.close()
                    card.store()
                }
            }
        }
    }

    SettingsRow {
        width: parent.width
        iconName: "tune"
        title: qsTrId("settings_advanced")
        clickable: true
        Accessible.role: Accessible.Button
        Accessible.checkable: true
        Accessible.checked: card.open
        onClicked: card.open = !card.open

        Icon {
            name: card.open ? "expand_less" : "expand_more"
            color: Theme.onSurfaceVariant
        }
    }

    Column {
        visible: card.open
        width: parent.width
        leftPadding: 8
        rightPadding: 8
        bottomPadding: 8
        spacing: 6

        Text {
            text: qsTrId("settings_backend")
            color: Theme.onSurfaceVariant
            font.pixelSize: Brand.bodySmall
            font.weight: Font.Medium
            textFormat: Text.PlainText
        }
        TarnTextArea {
            id: field
            objectName: "backendField"
            width: parent.width - 16
            minLines: 2
            maxLines: 4
            text: AppState.backends.join("\n")
            placeholderText: "https://api.example-vpn.net"
            textArea.Accessible.name: qsTrId("settings_backend")
            textArea.Accessible.description: qsTrId("settings_backend_hint")
            // Filled once: later changes of the stored list do not overwrite what is typed.
            Component.onCompleted: text = text
        }
        Text {
            width: parent.width - 16
            text: qsTrId("settings_backend_hint")
            color: Theme.onSurfaceVariant
            font.pixelSize: Brand.bodySmall
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
        Column {
            objectName: "refusedEntries"
            visible: card.refused.length > 0
            width: parent.width - 16
            spacing: 2
            Accessible.role: Accessible.AlertMessage
            Accessible.name: qsTrId("backend_refused") + " " + card.refused.join(", ")

            Text {
                width: parent.width
                text: qsTrId("backend_refused")
                color: Theme.error
                font.pixelSize: Brand.bodySmall
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Repeater {
                model: card.refused
                Text {
                    required property string modelData
                    width: parent.width
                    text: "• " + modelData
                    color: Theme.error
                    font.pixelSize: Brand.bodySmall
                    elide: Text.ElideMiddle
                    textFormat: Text.PlainText
                }
            }
        }
        RowLayout {
            width: parent.width - 16
            Item { Layout.fillWidth: true }
            TextButton {
                objectName: "saveBackends"
                text: qsTrId("save")
                enabled: !card.saving
                onClicked: card.save()
            }
        }
    }
}
