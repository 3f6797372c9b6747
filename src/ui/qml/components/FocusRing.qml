import QtQuick
import Tarn.Ui

// The keyboard focus made plain: a ring drawn just outside whatever it is placed in (its parent),
// shown while `shown`. White on the gradient bands, the theme's primary colour elsewhere.
Rectangle {
    property bool shown: false
    property real gap: 3

    anchors.fill: parent
    anchors.margins: -gap
    radius: height / 2
    color: "transparent"
    border.width: 2
    border.color: Theme.primary
    visible: shown
}
