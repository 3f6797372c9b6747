import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarn.Ui

// The free trial's banner: days left, the lowest monthly price when plans are known, and the way
// to upgrade.
DiagonalGradient {
    id: banner

    property string title
    property string priceLine
    signal upgradeRequested()

    implicitHeight: bannerRow.implicitHeight + 32
    radius: 18
    stops: Brand.brandGradient

    RowLayout {
        id: bannerRow
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        Icon {
            name: "timer"
            size: 24
            color: "white"
        }
        Column {
            Layout.fillWidth: true
            spacing: 2
            Text {
                width: parent.width
                text: banner.title
                color: "white"
                font.pixelSize: 15
                font.weight: Font.Bold
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                width: parent.width
                visible: banner.priceLine !== ""
                text: banner.priceLine
                color: Qt.rgba(1, 1, 1, 0.9)
                font.pixelSize: 13
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Button {
            id: upgradeButton
            objectName: "trialUpgrade"
            implicitHeight: Math.max(38, implicitContentHeight + 16)
            text: qsTrId("upgrade")
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: text
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: banner.upgradeRequested()
            background: Rectangle {
                radius: 12
                color: "white"
                border.width: upgradeButton.visualFocus ? 2 : 0
                border.color: "#4F46E5"
            }
            contentItem: Text {
                text: upgradeButton.text
                color: "#4F46E5"
                font.pixelSize: Brand.bodyMedium
                font.weight: Font.Bold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
            }
        }
    }
}
