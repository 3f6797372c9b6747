import QtQuick
import QtQuick.Controls
import Tarn.Ui
import Tarn.Ui.Native
import Tarn.App

// The third tab: what the engine printed, newest first, with the last failure at the bottom.
// Refreshed every 2 s only while really seen; a refresh touches only the rows that changed.
Rectangle {
    id: page
    objectName: "logsPage"

    // True exactly while this tab is selected and the window is visible and not minimised.
    property bool active: false

    // The first of the monospaced families that is installed.
    readonly property string monoFamily: {
        const installed = Qt.fontFamilies()
        for (const family of Brand.monoFamilies) {
            if (installed.indexOf(family) >= 0)
                return family
        }
        return "monospace"
    }

    color: Theme.surface
    Accessible.role: Accessible.Pane
    Accessible.name: qsTrId("tab_logs")

    LogModel {
        id: log
        objectName: "logModel"
        state: AppState
        active: page.active
    }

    PageHeader {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        title: qsTrId("tab_logs")
        IconButton {
            objectName: "copyLog"
            iconName: "content_copy"
            tip: qsTrId("copy")
            enabled: log.count > 0
            onClicked: {
                if (log.copyToClipboard())
                    Messages.showError(qsTrId("copied"))
            }
        }
    }

    ListView {
        id: list
        objectName: "logList"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.bottomMargin: 16
        visible: log.count > 0
        clip: true
        reuseItems: true
        // The engine writes left to right in every language.
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true
        boundsBehavior: Flickable.StopAtBounds
        model: log
        ScrollBar.vertical: ScrollBar {}

        delegate: TextEdit {
            required property var model
            width: ListView.view.width
            topPadding: 2
            bottomPadding: 2
            text: model.text
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            horizontalAlignment: TextEdit.AlignLeft
            // A line to read (and select), not a field to type in.
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.family: page.monoFamily
            font.pixelSize: 12
            color: model.isError ? Theme.error : Theme.onSurface
            selectionColor: Theme.primary
            selectedTextColor: Theme.onPrimary
        }
    }

    Text {
        objectName: "logsEmpty"
        anchors.centerIn: parent
        width: parent.width - 48
        visible: log.count === 0
        // While connected the engine logs only warnings and errors: silence is good news.
        text: AppState.status === "connected" ? qsTrId("logs_quiet") : qsTrId("logs_empty")
        color: Theme.onSurfaceVariant
        font.pixelSize: Brand.bodyMedium
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
