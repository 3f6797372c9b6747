import QtQuick
import QtQuick.Controls
import Tarn.Ui

// The plan pill of the header: premium, trial or expired, in its own gradient; a tap opens the plans.
AbstractButton {
    id: chip

    // "premium", "trial" or "expired"
    property string planState

    readonly property var look: ({
        premium: { text: "plan_vip", icon: "workspace_premium", from: "#F59E0B", to: "#F97316" },
        trial: { text: "plan_free", icon: "card_giftcard", from: "#7C3AED", to: "#06B6D4" },
        expired: { text: "expired", icon: "card_giftcard", from: "#EF4444", to: "#F97316" }
    })[planState] || ({ text: "plan_free", icon: "card_giftcard", from: "#7C3AED", to: "#06B6D4" })
    readonly property string label: qsTrId(look.text)

    implicitWidth: chipRow.implicitWidth + 24
    implicitHeight: 34
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: label
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: DiagonalGradient {
        radius: 20
        stops: [{ position: 0, color: chip.look.from }, { position: 1, color: chip.look.to }]
        Rectangle {
            anchors.fill: parent
            anchors.margins: -2
            radius: 22
            color: "transparent"
            border.width: 2
            border.color: Theme.primary
            visible: chip.visualFocus
        }
    }
    contentItem: Item {
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 6
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: chip.look.icon
                size: 16
                color: "white"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.label
                color: "white"
                font.pixelSize: 13
                font.weight: Font.Bold
                textFormat: Text.PlainText
            }
        }
    }
}
