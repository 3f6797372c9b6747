import QtQuick

// One kind of screen of the root (start, welcome, plans, tabs): made when it becomes current,
// faded in and out over 250 ms, and released once faded out.
Loader {
    id: layer

    property bool current: false

    anchors.fill: parent
    active: current || opacity > 0
    visible: opacity > 0
    opacity: current ? 1 : 0
    z: current ? 1 : 0

    Behavior on opacity { NumberAnimation { duration: 250 } }
}
