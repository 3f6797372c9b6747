import QtQuick
import QtQuick.Layouts
import Tarn.Ui

// One live connection: host and port, the route badge, the protocol, traffic and age; a close button.
Rectangle {
    id: card

    property string hostPort
    property bool proxied
    property string network
    property string downloadText
    property string uploadText
    property string ageText
    // Put aside by the list for reuse (the list only stops drawing it): hidden, so out of the focus
    // chain, out of the accessibility tree, and its button gives up the keyboard focus (to the
    // list) as a row that is gone would.
    property bool pooled: false
    signal closeRequested()
    // Its close button took the focus: the row should be wholly in view.
    signal focusEntered()

    implicitHeight: cardRow.implicitHeight + 20
    // Read as one row: where to, how, how much and how long.
    Accessible.role: Accessible.ListItem
    Accessible.name: [hostPort, network, downloadText, uploadText, ageText].filter(t => t !== "").join(", ")
    Accessible.ignored: pooled
    onPooledChanged: {
        if (pooled)
            close.focus = false
        visible = !pooled
    }
    radius: 14
    color: Theme.card
    border.width: 1
    border.color: Theme.cardBorder

    RowLayout {
        id: cardRow
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 6
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 8

        Column {
            Layout.fillWidth: true
            spacing: 6
            Text {
                width: parent.width
                text: card.hostPort
                elide: Text.ElideRight
                color: Theme.onSurface
                font.pixelSize: Brand.bodyMedium
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignLeft
                textFormat: Text.PlainText
            }
            Flow {
                width: parent.width
                spacing: 6
                Rectangle {
                    readonly property color tint: card.proxied ? Theme.primary : Brand.connectedGreen
                    width: badgeText.implicitWidth + 12
                    height: badgeText.implicitHeight + 4
                    radius: 6
                    color: Qt.rgba(tint.r, tint.g, tint.b, 0.14)
                    Text {
                        id: badgeText
                        anchors.centerIn: parent
                        text: card.proxied ? qsTrId("conn_vpn") : qsTrId("conn_direct")
                        color: parent.tint
                        font.pixelSize: 12
                        font.weight: Font.Bold
                        textFormat: Text.PlainText
                    }
                }
                Text {
                    text: card.network
                    color: Theme.onSurfaceVariant
                    font.pixelSize: Brand.bodySmall
                    textFormat: Text.PlainText
                }
                Text {
                    // Arrows and figures read left to right in every language.
                    text: "\u2066↓ " + card.downloadText + "  ↑ " + card.uploadText + "  ·  " + card.ageText + "\u2069"
                    color: Theme.onSurfaceVariant
                    font.pixelSize: Brand.bodySmall
                    textFormat: Text.PlainText
                }
            }
        }
        ConnectionsCloseButton {
            id: close
            objectName: "connectionClose"
            Accessible.ignored: card.pooled
            tip: qsTrId("close")
            // Names its row: a list of "Close" buttons says nothing apart.
            Accessible.name: qsTrId("close") + " " + card.hostPort
            onClicked: card.closeRequested()
            onActiveFocusChanged: if (activeFocus) card.focusEntered()
        }
    }
}
