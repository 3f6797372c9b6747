import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The white spinner of a busy call-to-action button. A file of its own, loaded by address: the
// busy indicator's types load when a button first is busy, not with every screen that has one.
BusyIndicator {
    width: 22
    height: 22
    running: true
    Material.accent: "white"
}
