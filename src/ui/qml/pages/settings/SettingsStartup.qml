import QtQuick
import QtQuick.Controls
import Tarn.Ui
import Tarn.App

// Start-up and connection: start with Windows, connect on start, reconnect automatically. Each row
// shows the stored value (the Run entry as last read) and changes it through AppState.
Card {
    id: card
    spacing: 0
    padding: 8

    Repeater {
        model: [
            { name: "startWithWindows", iconName: "power_settings_new", key: "settings_start_with_windows",
              hint: "settings_start_with_windows_hint" },
            { name: "connectOnStart", iconName: "login", key: "settings_connect_on_start",
              hint: "settings_connect_on_start_hint" },
            { name: "autoReconnect", iconName: "autorenew", key: "settings_auto_reconnect",
              hint: "settings_auto_reconnect_hint" }
        ]
        SettingsRow {
            id: row
            required property var modelData
            readonly property bool on: AppState[modelData.name]
            width: card.width - 2 * card.padding
            iconName: modelData.iconName
            title: qsTrId(modelData.key)
            subtitle: qsTrId(modelData.hint)

            Switch {
                id: toggle
                objectName: row.modelData.name + "Switch"
                checked: row.on
                // Drawn here: the style's own handle is a shadowed layer that does not always render.
                indicator: Rectangle {
                    implicitWidth: 52
                    implicitHeight: 32
                    x: toggle.leftPadding
                    y: (toggle.height - height) / 2
                    radius: height / 2
                    color: toggle.checked ? Theme.primary : Theme.surfaceContainerHighest
                    border.width: toggle.checked ? 0 : 2
                    border.color: Theme.outline
                    Behavior on color { ColorAnimation { duration: 120 } }

                    Rectangle {
                        readonly property real size: toggle.checked ? 24 : 16
                        readonly property bool atEnd: toggle.checked !== toggle.mirrored
                        width: size
                        height: size
                        radius: size / 2
                        x: atEnd ? parent.width - width - (parent.height - height) / 2 : (parent.height - height) / 2
                        y: (parent.height - height) / 2
                        color: toggle.checked ? Theme.onPrimary : Theme.outline
                        Behavior on x { NumberAnimation { duration: 120 } }
                    }
                    FocusRing {
                        shown: toggle.visualFocus
                        gap: 2
                    }
                }
                Accessible.name: row.title
                Accessible.description: row.subtitle
                // The binding is taken back at once: the row shows what is stored, not what was tapped.
                onToggled: {
                    const wanted = checked
                    checked = Qt.binding(() => row.on)
                    if (row.modelData.name === "startWithWindows")
                        AppState.setStartWithWindows(wanted)
                    else if (row.modelData.name === "connectOnStart")
                        AppState.setConnectOnStart(wanted)
                    else
                        AppState.setAutoReconnect(wanted)
                }
            }
        }
    }
}
