import QtQuick
import QtQuick.Controls
import Tarn.Ui

// The large call to action: brand gradient, 52 high, white label or a spinner while busy. It acts
// only while enabled and not busy, and is drawn at 60 % opacity otherwise.
AbstractButton {
    id: button

    property string iconName
    property bool busy: false
    readonly property bool acting: enabled && !busy

    implicitHeight: Brand.gradientButtonHeight
    implicitWidth: Math.max(160, label.implicitWidth + 48)
    opacity: acting ? 1 : 0.6
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    Accessible.role: Accessible.Button
    Accessible.name: text

    Accessible.onPressAction: if (acting) clicked()
    Keys.onReturnPressed: if (acting) clicked()
    Keys.onEnterPressed: if (acting) clicked()
    // While busy neither keys nor taps reach the button.
    Keys.onSpacePressed: (event) => { event.accepted = busy }

    MouseArea {
        anchors.fill: parent
        enabled: button.busy
        acceptedButtons: Qt.AllButtons
    }

    background: Item {
        // #4F46E5 at 35 %, 8 pixels down, blur 18.
        SoftShadow {
            anchors.fill: face
            anchors.margins: -blur
            anchors.topMargin: 8 - blur
            anchors.bottomMargin: -8 - blur
            blur: 18
            radius: Brand.buttonRadius
            color: Qt.rgba(Brand.shadowIndigo.r, Brand.shadowIndigo.g, Brand.shadowIndigo.b, 0.35)
            visible: button.acting
        }
        DiagonalGradient {
            id: face
            anchors.fill: parent
            radius: Brand.buttonRadius
        }
        Rectangle {
            anchors.fill: parent
            radius: Brand.buttonRadius
            color: "white"
            opacity: button.down ? 0.18 : (button.hovered && button.acting ? 0.08 : 0)
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: Brand.buttonRadius + 3
            color: "transparent"
            border.color: Theme.primary
            border.width: 2
            visible: button.visualFocus
        }
    }

    contentItem: Item {
        implicitHeight: Brand.gradientButtonHeight
        // Made while busy: most buttons never are.
        Loader {
            anchors.centerIn: parent
            active: button.busy
            source: "qrc:/Tarn/Ui/components/ButtonSpinner.qml"
        }
        Row {
            id: label
            anchors.centerIn: parent
            spacing: 8
            visible: !button.busy
            Icon {
                visible: button.iconName !== ""
                name: button.iconName
                size: 20
                color: "white"
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: button.text
                color: "white"
                font.pixelSize: Brand.buttonLabelSize
                font.weight: Font.Bold
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
