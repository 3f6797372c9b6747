import QtQuick
import QtQuick.Controls
import Tarn.Ui
import Tarn.App

// The order being paid: the method's QR code, the exact amount and the note, four steps, and then
// "I've paid", the waiting card or the rejection. A paid order shows the success view instead.
Item {
    id: view

    signal closeRequested()

    readonly property var order: AppState.order
    readonly property string method: order ? order.method : ""
    readonly property string appName: qsTrId("method_" + method)
    readonly property color tint: method === "wechat" ? "#07C160" : "#1677FF"
    readonly property string qrAddress: AppState.qrUrlFor(method)

    function fill(text) {
        return text.split("{app}").join(appName).split("{amount}").join(order.amount)
                   .split("{note}").join(order.note)
    }

    PlansSuccess {
        anchors.fill: parent
        visible: view.order && view.order.view === "success"
        onCloseRequested: view.closeRequested()
    }

    // Keeps the focused control, a new error or an opened step in view.
    FocusScroller {
        id: focusScroller
        flickable: scroller.contentItem
    }

    ScrollView {
        id: scroller
        objectName: "paymentView"
        anchors.fill: parent
        visible: view.order && view.order.view !== "success"
        contentWidth: availableWidth

        Column {
            width: Math.min(scroller.availableWidth - 32, 480)
            x: (scroller.availableWidth - width) / 2
            topPadding: 12
            bottomPadding: 24
            spacing: 14

            Item {
                width: parent.width
                height: 44
                IconButton {
                    id: back
                    objectName: "paymentBack"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    // Glyphs do not mirror: the arrow points back in either direction of reading.
                    iconName: AppState.rightToLeft ? "arrow_forward" : "arrow_back"
                    iconColor: Theme.onSurface
                    tip: qsTrId("back")
                    onClicked: AppState.cancelOrderView()
                }
                Text {
                    anchors.left: back.right
                    anchors.leftMargin: 8
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignLeft
                    text: qsTrId("scan_with").replace("{app}", view.appName)
                    color: Theme.onSurface
                    font.pixelSize: Brand.titleLarge
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }

            Card {
                width: parent.width
                spacing: 12

                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 220 + 2 * 12
                    height: width
                    radius: 16
                    color: "white"
                    border.width: 3
                    border.color: view.tint

                    Image {
                        id: qr
                        objectName: "paymentQr"
                        anchors.centerIn: parent
                        width: 220
                        height: 220
                        sourceSize: Qt.size(220, 220)
                        fillMode: Image.PreserveAspectFit
                        smooth: false
                        source: view.qrAddress !== "" ? "image://payqr/" + encodeURIComponent(view.qrAddress) : ""
                        Accessible.role: Accessible.Graphic
                        Accessible.name: qsTrId("scan_with").replace("{app}", view.appName)
                    }
                    Text {
                        objectName: "paymentQrFailed"
                        anchors.centerIn: parent
                        width: 200
                        visible: qr.status === Image.Error
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: qsTrId("qr_failed")
                        color: "#5f6368"
                        font.pixelSize: Brand.bodyMedium
                        textFormat: Text.PlainText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTrId("pay_exactly")
                    color: Theme.onSurfaceVariant
                    font.pixelSize: Brand.bodyMedium
                    textFormat: Text.PlainText
                }
                Text {
                    objectName: "paymentAmount"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: view.order ? "¥" + view.order.amount : ""
                    color: view.tint
                    font.pixelSize: 34
                    font.weight: Font.ExtraBold
                    textFormat: Text.PlainText
                    // Read with what it is: "Pay exactly ¥25".
                    Accessible.role: Accessible.StaticText
                    Accessible.name: qsTrId("pay_exactly") + " " + text
                }
                Rectangle {
                    width: parent.width
                    height: 48
                    radius: 12
                    color: Theme.surfaceContainerHighest
                    Row {
                        anchors.left: parent.left
                        anchors.leftMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTrId("pay_note")
                            color: Theme.onSurfaceVariant
                            font.pixelSize: Brand.bodyMedium
                            textFormat: Text.PlainText
                        }
                        Text {
                            objectName: "paymentNote"
                            anchors.verticalCenter: parent.verticalCenter
                            text: view.order ? view.order.note : ""
                            color: Theme.onSurface
                            font.pixelSize: Brand.titleMedium
                            font.weight: Font.Bold
                            font.letterSpacing: 2
                            textFormat: Text.PlainText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: qsTrId("pay_note") + " " + text
                        }
                    }
                    IconButton {
                        id: copy
                        objectName: "paymentCopyNote"
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        iconName: "content_copy"
                        tip: qsTrId("copy")
                        onClicked: {
                            Clipboard.setText(view.order.note)
                            Messages.showError(qsTrId("copied"))
                        }
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 10
                Repeater {
                    model: ["pay_step1", "pay_step2", "pay_step3", "pay_step4"]
                    Item {
                        required property string modelData
                        required property int index
                        width: parent.width
                        height: Math.max(26, step.implicitHeight)
                        Rectangle {
                            id: number
                            anchors.left: parent.left
                            width: 26
                            height: 26
                            radius: 13
                            color: view.tint
                            Text {
                                anchors.centerIn: parent
                                text: index + 1
                                color: "white"
                                font.pixelSize: Brand.bodySmall
                                font.weight: Font.Bold
                            }
                        }
                        Text {
                            id: step
                            anchors.left: number.right
                            anchors.leftMargin: 12
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            horizontalAlignment: Text.AlignLeft
                            wrapMode: Text.Wrap
                            text: view.order ? view.fill(qsTrId(modelData)) : ""
                            color: Theme.onSurface
                            font.pixelSize: Brand.bodyMedium
                            textFormat: Text.PlainText
                        }
                    }
                }
            }

            Text {
                objectName: "paymentRejected"
                width: parent.width
                visible: view.order && view.order.view === "rejected"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTrId("order_rejected")
                color: Theme.error
                font.pixelSize: Brand.bodyLarge
                textFormat: Text.PlainText
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            Card {
                objectName: "paymentWaiting"
                width: parent.width
                visible: view.order && view.order.view === "waiting"
                Row {
                    width: parent.width
                    spacing: 12
                    BusyIndicator {
                        width: 28
                        height: 28
                        running: parent.parent.visible
                    }
                    Text {
                        width: parent.width - 40
                        horizontalAlignment: Text.AlignLeft
                        text: qsTrId("waiting_title")
                        color: Theme.onSurface
                        font.pixelSize: Brand.titleMedium
                        font.weight: Font.Bold
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    text: qsTrId("waiting_body")
                    color: Theme.onSurfaceVariant
                    font.pixelSize: Brand.bodyMedium
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            GradientButton {
                objectName: "paymentPaid"
                width: parent.width
                visible: view.order && (view.order.view === "claim" || view.order.view === "claiming")
                iconName: "check_circle"
                text: qsTrId("i_paid")
                busy: view.order ? view.order.view === "claiming" : false
                onClicked: if (!AppState.busy) AppState.claimOrderTask()
            }
            ErrorLine {
                id: paymentError
                objectName: "paymentError"
                actions: ["claimOrder", "startOrder"]
                onTextChanged: if (paymentError.text !== "") focusScroller.revealLater(paymentError)
            }
        }
    }
}
