import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Tarn.Ui
import Tarn.App

// Everything the window shows once the application state exists: the start view, then the welcome
// screen, the plans screen or the five tabs as App decides, cross-faded when the kind of screen
// changes; the rail or the bottom bar by width.
Control {
    id: root

    // Whether the window can be seen at all. Pages get `active` = this and their own selection:
    // looping animations, timers and polls run only while it is true.
    property bool shown: false
    // The look the window paints with.
    readonly property bool dark: Brand.isDark(AppState.themeMode, App.systemDark)
    readonly property int accent: AppState.accent
    readonly property var destinations: [
        { iconName: "space_dashboard", selectedIconName: "space_dashboard", label: qsTrId("tab_home") },
        { iconName: "lan", selectedIconName: "lan", label: qsTrId("tab_connections") },
        { iconName: "article", selectedIconName: "article", label: qsTrId("tab_logs") },
        { iconName: "person_outline", selectedIconName: "person", label: qsTrId("tab_account") },
        { iconName: "tune", selectedIconName: "tune", label: qsTrId("tab_settings") }
    ]

    padding: 0
    font.family: Brand.fontFamily
    Accessible.ignored: true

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

    contentItem: Item {
        id: content
        LayoutMirroring.enabled: AppState.rightToLeft
        LayoutMirroring.childrenInherit: true

        ScreenLayer {
            current: App.screen === "start"
            sourceComponent: StartView {}
        }

        // Each kind of screen is compiled when it is first shown: the others cost nothing until then.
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
