import QtQuick

// Keeps what matters inside the visible part of a scrolling page: the control that takes the
// keyboard focus (Tab to a control below the fold scrolls it into view), and whatever the page
// asks to `reveal` (a new error line, a step that just opened). Put one inside the page and set
// `flickable` (a ScrollView's is its contentItem).
Item {
    id: keeper

    property Flickable flickable
    // Room kept around a revealed item, so its neighbourhood shows too.
    property real margin: 16

    // Scrolls as little as needed to show `item`, a descendant of the flickable's content.
    function reveal(item) {
        const view = keeper.flickable
        if (!view || !item || !item.visible)
            return
        let up = item.parent
        while (up && up !== view.contentItem)
            up = up.parent
        if (!up)
            return
        const top = item.mapToItem(view.contentItem, 0, 0).y - margin
        const bottom = top + item.height + 2 * margin
        const last = Math.max(0, view.contentHeight - view.height)
        if (top < view.contentY)
            view.contentY = Math.max(0, top)
        else if (bottom > view.contentY + view.height)
            view.contentY = Math.min(last, Math.max(0, Math.min(top, bottom - view.height)))
    }

    // After the layout has settled: an item that has just become visible has its place only then.
    function revealLater(item) {
        Qt.callLater(keeper.reveal, item)
    }

    Connections {
        target: keeper.Window.window
        function onActiveFocusItemChanged() {
            if (keeper.flickable && keeper.flickable.visible)
                keeper.reveal(keeper.Window.activeFocusItem)
        }
    }
}
