import QtQuick
import QtQuick.Controls.Material
import Tarn.Ui

// The one window. Its first frame is the start view alone, in plain Qt Quick: no control is made
// for it. Once the application state exists the screens (Qt Quick Controls) are compiled and made
// behind it, a piece between frames, and replace it at once when complete: the start view shows
// the same surface and logo, and a fade would only keep the screen from being used for its length.
Window {
    id: root

    // The saved look, set before the first frame; the screens follow the state's own once made.
    property bool dark: false
    property int accent: 0
    // Set once the application state exists: the screens may be made.
    property bool stateReady: false
    // Whether anything in the window can be seen at all: looping animations, timers and polls run
    // only while it is true.
    readonly property bool shown: visible && visibility !== Window.Minimized && visibility !== Window.Hidden
    readonly property bool screensReady: screens.status === Loader.Ready

    title: "Tarn VPN"
    width: 1000
    height: 700
    minimumWidth: 380
    minimumHeight: 560
    visible: false
    color: Theme.surface

    // Set on the window: popups (dialogs, menus, drop-down lists) take their style from the window,
    // not from the item that declares them.
    Material.theme: look.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.onSurface

    QtObject {
        id: look
        readonly property bool dark: root.screensReady ? screens.item.dark : root.dark
        readonly property int accent: root.screensReady ? screens.item.accent : root.accent
    }

    Binding {
        target: Theme
        property: "scheme"
        value: Brand.theme(look.dark ? "dark" : "light", Brand.accentColor(look.accent))
    }

    StartView {
        anchors.fill: parent
        visible: !root.screensReady
    }

    Loader {
        id: screens
        objectName: "screens"
        anchors.fill: parent
        asynchronous: true
        active: root.stateReady
        source: "qrc:/Tarn/Ui/Screens.qml"
        visible: root.screensReady
    }
    Binding {
        target: screens.item
        property: "shown"
        value: root.shown
        when: root.screensReady
    }
}
