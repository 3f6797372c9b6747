import QtQuick
import Tarn.Ui
import Tarn.App

// The five tabs, all kept alive while the tabs are shown; only the selected one is visible. The rail
// sits on the leading side from 720 pixels on, the bottom bar below that.
Rectangle {
    id: tabs

    objectName: "tabs"
    property bool shown: false
    property var destinations: []
    readonly property bool rail: App.usesRail(width)

    // The window's own colour is the same surface, cleared rather than painted: drawn with OpenGL
    // on the processor (llvmpipe), a window-sized opaque fill costs a millisecond or two every
    // frame. Only while the tabs cross-fade with another screen does the surface have to be theirs.
    color: parent && parent.opacity < 1 ? Theme.surface : "transparent"

    NavRail {
        id: railView
        objectName: "navRail"
        visible: tabs.rail
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        destinations: tabs.destinations
        current: App.selectedTab
        onChosen: (index) => App.go(index)
    }
    Rectangle {
        id: divider
        visible: tabs.rail
        anchors.left: railView.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: Theme.cardBorder
    }

    Item {
        id: pages
        anchors.left: tabs.rail ? divider.right : parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: tabs.rail ? parent.bottom : barView.top

        HomePage {
            anchors.fill: parent
            visible: App.selectedTab === 0
            active: tabs.shown && visible
            onUpgradeRequested: App.upgrade()
        }
        ConnectionsPage {
            anchors.fill: parent
            visible: App.selectedTab === 1
            active: tabs.shown && visible
        }
        LogsPage {
            anchors.fill: parent
            visible: App.selectedTab === 2
            active: tabs.shown && visible
        }
        AccountPage {
            anchors.fill: parent
            visible: App.selectedTab === 3
            active: tabs.shown && visible
            onUpgradeRequested: App.upgrade()
        }
        SettingsPage {
            anchors.fill: parent
            visible: App.selectedTab === 4
            active: tabs.shown && visible
        }
    }

    NavBar {
        id: barView
        objectName: "navBar"
        visible: !tabs.rail
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        destinations: tabs.destinations
        current: App.selectedTab
        onChosen: (index) => App.go(index)
    }
}
