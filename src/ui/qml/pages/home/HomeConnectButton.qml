import QtQuick
import QtQuick.Controls
import Tarn.Ui
import Tarn.Ui.Native

// The big power button: a halo that breathes while connected, a gradient ring that turns while
// busy or connecting, and the disc that takes taps. Its one clock runs only while the button is
// really seen and something moves; stopped, it keeps its place and goes on from there.
Item {
    id: button

    property string status: "disconnected"
    property bool busy: false
    // True while the page is really seen.
    property bool active: false
    // The text a screen reader says: what a tap would do.
    property string accessibleName
    signal tapped()

    readonly property bool connected: status === "connected"
    readonly property bool spinning: busy || status === "connecting"
    readonly property bool moving: active && (spinning || connected)
    property real clock: 0
    // Whether the clock runs now (tests and benchmarks).
    readonly property bool clockRunning: clockAnimation.running && !clockAnimation.paused

    implicitWidth: 180
    implicitHeight: 180

    NumberAnimation on clock {
        id: clockAnimation
        from: 0
        to: 1
        duration: 1400
        loops: Animation.Infinite
        running: true
        paused: !button.moving
    }

    HaloGlow {
        id: halo
        objectName: "connectHalo"
        anchors.centerIn: parent
        width: implicitWidth
        height: implicitHeight
        color: Qt.rgba(Brand.connectedGreen.r, Brand.connectedGreen.g, Brand.connectedGreen.b, 0.35)
        diameter: 166
        blurRadius: 32
        spread: 3
        visible: button.connected
        // Breathes between 158 and 174 pixels once per turn of the clock.
        scale: (166 + 8 * Math.sin(2 * Math.PI * button.clock)) / 166
    }

    ConnectRing {
        id: ring
        objectName: "connectRing"
        anchors.centerIn: parent
        width: 148
        height: 148
        spinning: button.spinning
        connected: button.connected
        rotation: button.spinning ? 360 * button.clock : 0
    }

    AbstractButton {
        id: disc
        objectName: "connectButton"
        anchors.centerIn: parent
        width: 134
        height: 134
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: button.accessibleName
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        onClicked: button.tapped()

        background: Item {
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: Theme.card
            }
            DiagonalGradient {
                anchors.fill: parent
                radius: width / 2
                stops: Brand.connectedGradient
                opacity: button.connected ? 1 : 0
                Behavior on opacity {
                    NumberAnimation { duration: 200 }
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: button.connected ? "white" : Theme.primary
                opacity: disc.pressed ? 0.14 : disc.hovered ? 0.06 : 0
            }
            // Outside the gradient ring, where it cannot blend in.
            FocusRing {
                shown: disc.visualFocus
                gap: 12
                border.width: 3
                border.color: Theme.onSurface
            }
        }
        contentItem: Item {
            // White on the green disc; the brand gradient on the card-coloured one.
            Icon {
                anchors.centerIn: parent
                name: "power_settings_new"
                size: 64
                color: "white"
                opacity: button.connected ? 1 : 0
                Behavior on opacity {
                    NumberAnimation { duration: 200 }
                }
            }
            GradientGlyph {
                anchors.centerIn: parent
                width: 64
                height: 64
                glyph: Icons.glyph("power_settings_new")
                family: Icons.family
                stops: Brand.brandGradient
                opacity: button.connected ? 0 : 1
                Behavior on opacity {
                    NumberAnimation { duration: 200 }
                }
            }
        }
    }
}
