import QtQuick
import QtQuick.Controls
import Tarn.Ui
import Tarn.Ui.Native

// The big power button: a halo that breathes while connected, a gradient ring that turns while
// busy or connecting, and the disc that takes taps. Nothing moves unless the button is really seen.
// Every step of the breath redraws the window, which a machine without a graphics card does on its
// processor: so the breath goes in steps a 1.4 s breath needs (15 a second), and it settles after a
// few breaths, to come back when the user is around again (wake()).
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
    // The ring's turn, 0 to 1.
    property real clock: 0
    // The breath, 0 to 1; 0 is the halo at rest.
    property real breath: 0
    // Breaths still to come before the halo settles.
    property int breathsLeft: 0
    readonly property int breathsPerWake: 3
    // Milliseconds a step of the breath lasts (benchmarks compare other rates).
    property int breathStepMs: 66
    readonly property bool breathing: active && connected && !spinning && breathsLeft > 0
    // Whether anything moves now (tests and benchmarks).
    readonly property bool clockRunning: (clockAnimation.running && !clockAnimation.paused) || breathSteps.running

    // Breathes again for a few breaths: the user is back, or the tunnel has just come up.
    function wake() {
        breathsLeft = breathsPerWake
    }

    onMovingChanged: if (moving) wake()
    onConnectedChanged: if (connected) wake()

    implicitWidth: 180
    implicitHeight: 180

    NumberAnimation on clock {
        id: clockAnimation
        from: 0
        to: 1
        duration: 1400
        loops: Animation.Infinite
        running: true
        paused: !(button.active && button.spinning)
    }

    Timer {
        id: breathSteps
        interval: button.breathStepMs
        repeat: true
        running: button.breathing
        onTriggered: {
            const next = button.breath + interval / 1400
            if (next < 1) {
                button.breath = next
                return
            }
            // A breath ends at rest, where it can settle without a jump.
            button.breathsLeft -= 1
            button.breath = button.breathsLeft > 0 ? next - 1 : 0
        }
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
        // Breathes between 158 and 174 pixels once a breath.
        scale: (166 + 8 * Math.sin(2 * Math.PI * button.breath)) / 166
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
