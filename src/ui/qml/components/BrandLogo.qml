import QtQuick

// The product logo, size × size logical pixels.
Image {
    property int size: 36

    source: "qrc:/assets/icon.png"
    width: size
    height: size
    sourceSize.width: size * 2
    sourceSize.height: size * 2
    fillMode: Image.PreserveAspectFit
    smooth: true
    mipmap: true
    Accessible.ignored: true
}
