import QtQuick
import QtQuick.Controls
import Tarn.Ui
import Tarn.App

// One server's link for another device: its QR code, the link and the set-up guide's address.
TarnDialog {
    id: dialog

    property string link
    property string qrSource

    function show(link, qr) {
        dialog.link = link
        dialog.qrSource = ShareQr.source(qr)
        open()
    }

    width: Math.min(parent ? parent.width - 48 : 420, 440)
    height: Math.min(implicitHeight, parent ? parent.height - 48 : implicitHeight)
    title: qsTrId("share_title")

    ScrollView {
        // A dialog is outside the window's mirrored content.
        LayoutMirroring.enabled: AppState.rightToLeft
        LayoutMirroring.childrenInherit: true
        anchors.fill: parent
        contentWidth: availableWidth
        Column {
            width: parent.width
            spacing: 12
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 240
                height: 240
                color: "white"
                radius: 12
                Image {
                    id: qr
                    objectName: "shareQr"
                    anchors.fill: parent
                    anchors.margins: 10
                    // Scaled to fit, kept sharp.
                    sourceSize: Qt.size(220, 220)
                    fillMode: Image.PreserveAspectFit
                    smooth: false
                    source: dialog.qrSource
                    Accessible.role: Accessible.Graphic
                    Accessible.name: qsTrId("share_title")
                }
                Text {
                    objectName: "shareQrFailed"
                    anchors.centerIn: parent
                    width: 200
                    visible: dialog.qrSource === "" || qr.status === Image.Error
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: qsTrId("share_qr_failed")
                    color: "#5f6368"
                    font.pixelSize: Brand.bodyMedium
                    textFormat: Text.PlainText
                }
            }
            TextEdit {
                objectName: "shareLink"
                width: parent.width
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                text: dialog.link
                color: Theme.onSurface
                font.pixelSize: Brand.bodySmall
                textFormat: TextEdit.PlainText
                Accessible.role: Accessible.EditableText
                Accessible.name: text
            }
            TextEdit {
                width: parent.width
                visible: AppState.guideUrl !== ""
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                text: AppState.guideUrl
                color: Theme.onSurfaceVariant
                font.pixelSize: Brand.bodySmall
                textFormat: TextEdit.PlainText
                Accessible.role: Accessible.EditableText
                Accessible.name: text
            }
        }
    }

    footer: DialogButtons {
        TextButton {
            text: qsTrId("cancel")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        FilledButton {
            objectName: "shareCopy"
            iconName: "content_copy"
            text: qsTrId("share_copy")
            onClicked: {
                Clipboard.setText(dialog.link)
                dialog.close()
            }
        }
    }
}
