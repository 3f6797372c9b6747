import QtQuick
import QtQuick.Controls
import Tarn.App

// A dialog's button row, as far from the bottom edge as the content is from the sides; at the
// leading side's far end and in the reading order of the language (a dialog is outside the
// window's mirrored content).
DialogButtonBox {
    LayoutMirroring.enabled: AppState.rightToLeft
    LayoutMirroring.childrenInherit: true
    // The dialog's own background shows through.
    background: null
    leftPadding: 24
    rightPadding: 24
    topPadding: 8
    bottomPadding: 20
    spacing: 8
}
