import QtQuick
import QtQuick.Controls

// A dialog's button row, as far from the bottom edge as the content is from the sides.
DialogButtonBox {
    leftPadding: 24
    rightPadding: 24
    topPadding: 8
    bottomPadding: 20
    spacing: 8
}
