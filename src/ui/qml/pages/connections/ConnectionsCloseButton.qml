import QtQuick
import QtQuick.Controls.Material
import Tarn.Ui

// The close button of a connection's row: looks and acts as an IconButton does (round, the icon
// only, the Material hover circle, the tooltip on hover and keyboard focus, the focus ring, Enter
// and Space), made of plain items. Rows come and go at every scroll step, and a Controls ToolButton
// (its ripple, style and control machinery) is dearer to make and to bind than these few items.
Item {
    id: button

    property string tip
    signal clicked()

    implicitWidth: 40
    implicitHeight: 40
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: tip
    Accessible.focusable: true
    Accessible.onPressAction: button.clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    Keys.onSpacePressed: clicked()

    HoverHandler {
        id: hover
    }
    TapHandler {
        id: tap
        onTapped: button.clicked()
    }

    // The Material circle behind the icon (the diagonal of the icon's square across), in the scene
    // only while pointed at, pressed or focused.
    Rectangle {
        anchors.centerIn: parent
        width: 28
        height: 28
        radius: width / 2
        visible: hover.hovered || tap.pressed || button.activeFocus
        color: Material.rippleColor
    }
    Icon {
        anchors.centerIn: parent
        name: "close"
        size: 20
        color: Theme.onSurfaceVariant
    }
    // Only the keyboard gives it the focus: a press does not take it.
    FocusRing {
        shown: button.activeFocus
        gap: -2
    }
    // Made while it may show: a page of rows makes no tooltip until one is pointed at. A row put
    // aside for reuse is unseen and may still think itself pointed at: its tooltip goes.
    Loader {
        anchors.fill: parent
        active: button.tip !== "" && button.visible && (hover.hovered || button.activeFocus)
        sourceComponent: TarnToolTip {
            visible: true
            text: button.tip
        }
    }
}
