import QtQuick
import Tarn.Ui
import Tarn.App

// The signed-in devices against the account's limit; every device but this one can be signed out.
Card {
    width: parent.width
    spacing: 6

    SectionTitle {
        objectName: "accountDevicesTitle"
        text: qsTrId("devices_title").replace("{n}", AppState.devices.length).replace("{limit}", AppState.deviceLimit)
    }
    Text {
        width: parent.width
        horizontalAlignment: Text.AlignLeft
        wrapMode: Text.Wrap
        text: qsTrId("devices_hint")
        color: Theme.onSurfaceVariant
        font.pixelSize: Brand.bodySmall
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Repeater {
        model: AppState.devices
        SettingsRow {
            required property var modelData
            objectName: "device_" + modelData.id
            width: parent.width
            iconName: modelData.name.startsWith("Android") ? "smartphone" : "laptop"
            title: modelData.current ? modelData.name + " · " + qsTrId("this_device") : modelData.name
            subtitle: modelData.lastSeenDate !== "" ? qsTrId("device_last_seen").replace("{date}", modelData.lastSeenDate) : ""
            TextButton {
                objectName: "deviceRemove"
                visible: !modelData.current
                text: qsTrId("device_remove")
                // Names its row: "Sign out Windows · vm".
                Accessible.name: text + " " + modelData.name
                enabled: !AppState.busy
                onClicked: AppState.removeDeviceTask(modelData.id)
            }
        }
    }
}
