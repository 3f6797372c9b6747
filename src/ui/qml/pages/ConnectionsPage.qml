import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarn.Ui
import Tarn.Ui.Native
import Tarn.App

// The second tab: the engine's live connections, newest first, searchable by site, closable one by
// one or all at once. Polls once a second, only while really seen. It paints no background of its
// own: the tabs' surface shows through (drawn with OpenGL on the processor, as by llvmpipe, a
// window-sized opaque fill costs a millisecond or two every frame of a scroll).
Item {
    id: page
    objectName: "connectionsPage"

    // True exactly while this tab is selected and the window is visible and not minimised.
    property bool active: false

    readonly property bool connected: AppState.status === "connected"

    Accessible.role: Accessible.Pane
    Accessible.name: qsTrId("tab_connections")

    ConnectionsModel {
        id: connections
        objectName: "connectionsModel"
        state: AppState
        active: page.active
        query: search.text
    }

    PageHeader {
        id: header
        objectName: "connectionsHeader"
        anchors.left: parent.left
        anchors.right: parent.right
        title: connections.totalCount > 0 ? qsTrId("tab_connections") + " (" + connections.totalCount + ")"
                                          : qsTrId("tab_connections")
        TextButton {
            objectName: "closeAll"
            visible: connections.totalCount > 0
            text: qsTrId("conn_close_all")
            iconName: "clear_all"
            onClicked: connections.closeAll()
        }
    }

    ColumnLayout {
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.bottomMargin: 16
        spacing: 12
        visible: page.connected

        TarnTextField {
            id: search
            objectName: "connectionsSearch"
            Layout.fillWidth: true
            placeholderText: qsTrId("conn_search")
            // The icon sits at the leading edge, which is the right one in right-to-left.
            leftPadding: AppState.rightToLeft ? 12 : 40
            rightPadding: AppState.rightToLeft ? 40 : 12
            Accessible.name: qsTrId("conn_search")
            Icon {
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 20
                color: Theme.onSurfaceVariant
            }
        }

        ListView {
            id: list
            objectName: "connectionsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: connections.count > 0
            clip: true
            spacing: 8
            // Only rows on screen are made: Tab and a screen reader reach no row that is not shown.
            // A row scrolled out waits unseen for reuse, out of the focus chain and the tree (the
            // row's `pooled`): making a new one at each scroll step was about a third of the main
            // thread's work while scrolling.
            cacheBuffer: 0
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            model: connections
            ScrollBar.vertical: ScrollBar {}

            // Tab and a screen reader follow the rows in the order they were made, and the newest
            // comes first: they are put back in the order shown whenever rows come or go. Only the
            // rows made are walked (a handful), not the thousands of the model.
            function keepRowOrder() {
                const rows = []
                const made = contentItem.children
                for (let i = 0; i < made.length; ++i) {
                    // A row put aside for reuse keeps its last index: only the rows shown count.
                    if (made[i].index >= 0 && itemAtIndex(made[i].index) === made[i])
                        rows.push(made[i])
                }
                rows.sort((a, b) => a.index - b.index)
                ItemOrder.arrange(rows)
            }
            onCountChanged: Qt.callLater(keepRowOrder)
            onContentYChanged: Qt.callLater(keepRowOrder)

            delegate: ConnectionsCard {
                required property var model
                required property int index
                width: ListView.view.width
                onFocusEntered: list.positionViewAtIndex(index, ListView.Contain)
                ListView.onPooled: pooled = true
                ListView.onReused: pooled = false
                hostPort: model.hostPort
                proxied: model.proxied
                network: model.network
                downloadText: model.downloadText
                uploadText: model.uploadText
                ageText: model.ageText
                onCloseRequested: connections.closeOne(model.id)
            }
        }
        ConnectionsEmpty {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: connections.count === 0
            iconName: "lan"
            text: qsTrId("conn_empty")
        }
    }

    ConnectionsEmpty {
        objectName: "connectionsOff"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: !page.connected
        iconName: "power_off"
        text: qsTrId("conn_off")
    }
}
