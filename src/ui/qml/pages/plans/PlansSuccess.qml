import QtQuick
import Tarn.Ui
import Tarn.App

// The paid order: a check badge, the welcome to Premium, its end date when known, and the way on.
Item {
    id: success

    signal closeRequested()

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 440)
        spacing: 16

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 112
            height: 112
            DiagonalGradient {
                anchors.fill: parent
                radius: width / 2
                stops: [{ position: 0, color: Brand.connectedGreen }, { position: 1, color: Brand.downloadCyan }]
            }
            Icon {
                anchors.centerIn: parent
                name: "check"
                size: 64
                color: "white"
            }
        }
        Text {
            objectName: "successTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: qsTrId("welcome_vip")
            color: Theme.onSurface
            font.pixelSize: Brand.headlineSmall
            font.weight: Font.Bold
            textFormat: Text.PlainText
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "successUntil"
            width: parent.width
            visible: AppState.user !== undefined && AppState.user.expiresDate !== ""
            horizontalAlignment: Text.AlignHCenter
            text: AppState.user ? qsTrId("vip_until").replace("{date}", AppState.user.expiresDate) : ""
            color: Theme.onSurfaceVariant
            font.pixelSize: Brand.bodyLarge
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        GradientButton {
            objectName: "successStart"
            width: parent.width
            text: qsTrId("start_using")
            onClicked: {
                // The upgrade is dropped first: the screen then goes as soon as the order does.
                success.closeRequested()
                AppState.cancelOrderView()
            }
        }
    }
}
