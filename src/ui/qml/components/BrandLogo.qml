import QtQuick

// The product logo, size × size logical pixels. The image sits in an item of that implicit size:
// an image's own implicit size is its (doubled, for sharpness) source size, which layouts would take.
Item {
    property int size: 36

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    Accessible.ignored: true

    Image {
        anchors.fill: parent
        source: "qrc:/assets/icon.png"
        sourceSize.width: parent.size * 2
        sourceSize.height: parent.size * 2
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
    }
}
