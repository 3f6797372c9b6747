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
    // What `revealLater` was asked to show, until a frame has shown it in its final place.
    property Item pending: null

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

    // For an item that has just appeared or changed: its place and the page's height are known
    // only once the layout has settled, so it is revealed again as they settle, until the next
    // frame is on screen.
    function revealLater(item) {
        keeper.pending = item
        Qt.callLater(keeper.reveal, item)
    }

    // Whether the focus went to a control. A disabled control hands the focus back to what holds
    // it (the page's content, as tall as the page): scrolling to that would jump to the top.
    function isControl(item) {
        return item && keeper.flickable && item.height < keeper.flickable.height
    }

    Connections {
        target: keeper.Window.window
        function onActiveFocusItemChanged() {
            const item = keeper.Window.activeFocusItem
            if (keeper.flickable && keeper.flickable.visible && keeper.isControl(item))
                keeper.reveal(item)
        }
        function onFrameSwapped() {
            if (keeper.pending) {
                keeper.reveal(keeper.pending)
                keeper.pending = null
            }
        }
    }
    Connections {
        target: keeper.pending ? keeper.flickable : null
        function onContentHeightChanged() { keeper.reveal(keeper.pending) }
        function onHeightChanged() { keeper.reveal(keeper.pending) }
    }
    Connections {
        target: keeper.pending
        function onYChanged() { keeper.reveal(keeper.pending) }
        function onHeightChanged() { keeper.reveal(keeper.pending) }
    }
}
