import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Window
import Tarn.Ui
import Tarn.App

// The one window: the start view, then the welcome screen, the plans screen or the five tabs as
// App decides, cross-faded when the kind of screen changes; the rail or the bottom bar by width.
ApplicationWindow {
    id: root

    // Whether anything in the window can be seen at all. Pages get `active` = this and their own
    // selection: looping animations, timers and polls run only while it is true.
    readonly property bool shown: visible && visibility !== Window.Minimized && visibility !== Window.Hidden
    readonly property bool dark: Brand.isDark(AppState.themeMode, App.systemDark)
    readonly property var destinations: [
        { iconName: "space_dashboard", selectedIconName: "space_dashboard", label: qsTrId("tab_home") },
        { iconName: "lan", selectedIconName: "lan", label: qsTrId("tab_connections") },
        { iconName: "article", selectedIconName: "article", label: qsTrId("tab_logs") },
        { iconName: "person_outline", selectedIconName: "person", label: qsTrId("tab_account") },
        { iconName: "tune", selectedIconName: "tune", label: qsTrId("tab_settings") }
    ]

    title: "Tarn VPN"
    width: 1000
    height: 700
    minimumWidth: 380
    minimumHeight: 560
    visible: false
    color: Theme.surface
    font.family: Brand.fontFamily

    Material.theme: dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.onSurface

    Binding {
        target: Theme
        property: "scheme"
        value: Brand.theme(root.dark ? "dark" : "light", Brand.accentColor(AppState.accent))
    }

    // The login lasts only for this run when the system's password store is out of reach.
    Connections {
        target: AppState
        function onChanged() {
            if (AppState.tokenSessionOnly && !root.sessionOnlyTold) {
                root.sessionOnlyTold = true
                Messages.showError(qsTrId("keychain_session_only"))
            }
        }
    }
    property bool sessionOnlyTold: false

    Item {
        id: content
        anchors.fill: parent
        LayoutMirroring.enabled: AppState.rightToLeft
        LayoutMirroring.childrenInherit: true

        ScreenLayer {
            current: App.screen === "start"
            sourceComponent: StartView {
                active: root.shown && App.screen === "start"
            }
        }

        // Each kind of screen is compiled when it is first shown, so the first frame waits only
        // for what it shows.
        ScreenLayer {
            id: welcomeLayer
            current: App.screen === "welcome"
            source: "qrc:/Tarn/Ui/pages/WelcomePage.qml"
        }
        Binding {
            target: welcomeLayer.item
            property: "active"
            value: root.shown && App.screen === "welcome"
            when: welcomeLayer.item !== null
        }
        Connections {
            target: welcomeLayer.item
            ignoreUnknownSignals: true
            function onSettingsRequested() { App.dismissWelcome() }
        }

        ScreenLayer {
            id: plansLayer
            current: App.screen === "plans"
            source: "qrc:/Tarn/Ui/pages/PlansPage.qml"
        }
        Binding {
            target: plansLayer.item
            property: "active"
            value: root.shown && App.screen === "plans"
            when: plansLayer.item !== null
        }
        Binding {
            target: plansLayer.item
            property: "closable"
            value: App.plansClosable
            when: plansLayer.item !== null
        }
        Connections {
            target: plansLayer.item
            ignoreUnknownSignals: true
            function onCloseRequested() { App.closePlans() }
        }

        ScreenLayer {
            id: tabsLayer
            current: App.screen === "tabs"
            source: "qrc:/Tarn/Ui/components/Tabs.qml"
        }
        Binding {
            target: tabsLayer.item
            property: "shown"
            value: root.shown && App.screen === "tabs"
            when: tabsLayer.item !== null
        }
        Binding {
            target: tabsLayer.item
            property: "destinations"
            value: root.destinations
            when: tabsLayer.item !== null
        }

        Snackbar {
            objectName: "snackbar"
        }
    }
}
