import QtQuick
import Tarn.Ui

// The product logo, size × size logical pixels.
ProgramLogo {
    property int size: 36

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    Accessible.ignored: true
}
