import QtQuick
import Tarn.Ui
import Tarn.App

// One plan: radio mark, name and per-month line, the total price with the saving badge under it,
// and the "most popular" ribbon. The brand gradient frames the selected card.
Item {
    id: card

    // A plan as AppState.plans gives it (id, price, perMonth, save, popular).
    property var plan
    property bool selected: false
    signal tapped()

    readonly property string name: qsTrId("plan_" + plan.id)

    implicitHeight: body.implicitHeight + 28
    activeFocusOnTab: true
    Accessible.role: Accessible.RadioButton
    Accessible.name: name + ", ¥" + plan.price
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: tapped()
    Keys.onSpacePressed: tapped()
    Keys.onReturnPressed: tapped()
    Keys.onEnterPressed: tapped()

    Rectangle {
        anchors.fill: parent
        radius: Brand.cardRadius
        color: Theme.card
        border.width: 2
        border.color: card.activeFocus ? Theme.primary : Theme.outlineVariant
    }
    DiagonalGradient {
        anchors.fill: parent
        radius: Brand.cardRadius
        frameWidth: 2
        opacity: card.selected ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 160 } }
    }

    Row {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 14

        Rectangle {
            width: 22
            height: 22
            radius: 11
            anchors.verticalCenter: parent.verticalCenter
            color: "transparent"
            border.width: 2
            border.color: card.selected ? Theme.primary : Theme.outline
            Rectangle {
                anchors.centerIn: parent
                width: 12
                height: 12
                radius: 6
                color: Theme.primary
                opacity: card.selected ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 160 } }
            }
        }
        Column {
            width: body.width - 22 - priceColumn.width - 2 * body.spacing
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                text: card.name
                color: Theme.onSurface
                font.pixelSize: Brand.titleMedium
                font.weight: Font.Bold
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                visible: card.plan.perMonth !== ""
                text: qsTrId("per_month").replace("{price}", card.plan.perMonth)
                color: Theme.onSurfaceVariant
                font.pixelSize: Brand.bodySmall
                textFormat: Text.PlainText
            }
        }
        Column {
            id: priceColumn
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Text {
                anchors.right: parent.right
                text: "¥" + card.plan.price
                color: Theme.onSurface
                font.pixelSize: Brand.headlineSmall
                font.weight: Font.ExtraBold
                textFormat: Text.PlainText
            }
            Rectangle {
                visible: card.plan.save !== undefined && card.plan.save !== null
                anchors.right: parent.right
                width: badge.implicitWidth + 14
                height: badge.implicitHeight + 6
                radius: 8
                color: Qt.rgba(Brand.connectedGreen.r, Brand.connectedGreen.g, Brand.connectedGreen.b, 0.15)
                Text {
                    id: badge
                    anchors.centerIn: parent
                    text: qsTrId("save_pct").replace("{n}", card.plan.save)
                    color: Brand.connectedGreen
                    font.pixelSize: Brand.labelSmall
                    font.weight: Font.Bold
                    textFormat: Text.PlainText
                }
            }
        }
    }

    Rectangle {
        visible: card.plan.popular
        anchors.left: parent.left
        anchors.leftMargin: 16
        y: -height / 2
        width: ribbon.implicitWidth + 14
        height: ribbon.implicitHeight + 6
        radius: height / 2
        color: Theme.primary
        Text {
            id: ribbon
            anchors.centerIn: parent
            text: qsTrId("most_popular")
            color: Theme.onPrimary
            font.pixelSize: Brand.labelSmall
            font.weight: Font.Bold
            textFormat: Text.PlainText
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.tapped()
    }
}
