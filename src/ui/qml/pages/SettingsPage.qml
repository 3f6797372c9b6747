import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarn.Ui
import Tarn.App

// The Settings tab: appearance (theme mode, accent, language), start-up and connection, administrator
// rights and the restart as administrator, links for other devices, the backend addresses, and the
// version.
Rectangle {
    id: page
    objectName: "settingsPage"

    // True exactly while this tab is selected and the window is visible and not minimised.
    property bool active: false
    property bool restarting: false
    property bool alive: true

    function restartAsAdmin() {
        restarting = true
        // On success the program leaves by itself; a declined prompt leaves everything as it was,
        // and a refusal says why.
        AppState.restartAsAdminTask().then((result) => {
            if (!page.alive || result === true)
                return
            page.restarting = false
            if (typeof result === "string")
                Messages.showError(AppState.trError(result))
        })
    }

    color: Theme.surface
    Accessible.role: Accessible.Pane
    Accessible.name: qsTrId("tab_settings")
    Component.onDestruction: alive = false
    // Another tool may have removed the start-up entry since it was last read.
    onActiveChanged: if (active) AppState.refreshStartWithWindows()

    PageHeader {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        title: qsTrId("tab_settings")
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
            id: sections
            width: Math.min(scroller.availableWidth - 32, 720)
            x: (scroller.availableWidth - width) / 2
            spacing: 10
            bottomPadding: 24

            SectionTitle { text: qsTrId("settings_appearance") }
            Card {
                width: parent.width
                spacing: 14

                SettingsThemeMode { width: parent.width }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    text: qsTrId("settings_accent")
                    color: Theme.onSurface
                    font.pixelSize: Brand.bodyLarge
                    textFormat: Text.PlainText
                }
                SettingsAccents { width: parent.width }
                SettingsRow {
                    width: parent.width
                    iconName: "translate"
                    title: qsTrId("settings_language")

                    ComboBox {
                        id: languages
                        objectName: "languagePicker"
                        model: AppState.languages
                        textRole: "name"
                        valueRole: "code"
                        currentIndex: indexOfValue(AppState.lang)
                        implicitContentWidthPolicy: ComboBox.WidestText
                        Accessible.name: qsTrId("settings_language")
                        onActivated: AppState.setLang(currentValue)
                        FocusRing {
                            parent: languages.background
                            shown: languages.visualFocus
                            gap: 1
                            radius: 6
                        }
                    }
                }
            }

            SectionTitle { text: qsTrId("settings_startup"); topPadding: 8 }
            SettingsStartup {
                objectName: "settingsStartup"
                width: parent.width
            }

            SectionTitle { text: qsTrId("settings_admin"); topPadding: 8 }
            Card {
                width: parent.width
                SettingsRow {
                    objectName: "adminStatus"
                    width: parent.width
                    iconName: AppState.elevated ? "verified_user" : "shield"
                    title: AppState.elevated ? qsTrId("admin_yes") : qsTrId("admin_no")
                    // A standard user would be asked for another account: no restart is offered.
                    subtitle: !AppState.elevated && !AppState.administratorAccount
                              ? qsTrId("err_admin_account_needed") : ""
                }
                RowLayout {
                    visible: !AppState.elevated && AppState.administratorAccount
                    width: parent.width
                    Item { Layout.fillWidth: true }
                    TextButton {
                        objectName: "restartAsAdmin"
                        text: qsTrId("admin_restart")
                        enabled: !page.restarting
                        onClicked: page.restartAsAdmin()
                    }
                }
            }

            SectionTitle {
                visible: AppState.linksUrl !== ""
                text: qsTrId("links_title")
                topPadding: 8
            }
            Card {
                visible: AppState.linksUrl !== ""
                width: parent.width
                padding: 8
                spacing: 0
                Repeater {
                    model: [
                        { iconName: "phone_iphone", key: "links_ios", url: AppState.iosUrl },
                        { iconName: "android", key: "links_android", url: AppState.androidUrl },
                        { iconName: "support_agent", key: "links_help", url: AppState.helpUrl }
                    ]
                    SettingsRow {
                        required property var modelData
                        width: parent.width
                        iconName: modelData.iconName
                        title: qsTrId(modelData.key)
                        clickable: true
                        Accessible.role: Accessible.Link
                        // A failure to open is not reported.
                        onClicked: AppState.openLink(modelData.url)
                        Icon {
                            name: "open_in_new"
                            size: 18
                            color: Theme.onSurfaceVariant
                        }
                    }
                }
            }

            Item { width: 1; height: 8 }
            SettingsBackends {
                objectName: "settingsBackends"
                width: parent.width
            }

            SectionTitle { text: qsTrId("about"); topPadding: 8 }
            Card {
                width: parent.width
                RowLayout {
                    width: parent.width
                    spacing: 14
                    BrandLogo {
                        size: Brand.logoSettings
                        Layout.alignment: Qt.AlignTop
                    }
                    Column {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignLeft
                            text: "Tarn VPN " + AppState.appVersion
                            color: Theme.onSurface
                            font.pixelSize: Brand.bodyLarge
                            font.weight: Font.DemiBold
                            textFormat: Text.PlainText
                        }
                        Text {
                            width: parent.width
                            text: qsTrId("about_text")
                            color: Theme.onSurfaceVariant
                            font.pixelSize: Brand.bodySmall
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                        }
                    }
                }
            }
        }
    }
}
