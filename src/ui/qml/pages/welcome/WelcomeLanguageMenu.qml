import QtQuick
import QtQuick.Controls
import Tarn.Ui
import Tarn.App

// The welcome screen's language menu, opening below `opener`. A file of its own, loaded by address
// when first opened: the menu's types (Menu, MenuItem and what they are drawn with) then load with
// it rather than with the screen.
Menu {
    id: menu

    required property Item opener

    objectName: "welcomeLanguageMenu"
    y: opener.height
    // Opens towards the window's inside, also when the layout is mirrored.
    x: AppState.rightToLeft ? 0 : opener.width - width
    Repeater {
        objectName: "languageEntries"
        // Made when the menu opens: the languages' own names need the CJK faces,
        // which the screen itself does not.
        model: menu.visible ? AppState.languages : []
        MenuItem {
            required property var modelData
            readonly property bool current: modelData.code === AppState.lang
            // A menu lives in the window's overlay, outside the mirrored content.
            LayoutMirroring.enabled: AppState.rightToLeft
            text: modelData.name
            // One choice: a check on the current language only, nothing beside the
            // others. Checkable, so that the check is said too: the control resets the
            // state set in QML once a screen reader listens.
            checkable: true
            checked: current
            font.weight: current ? Font.Bold : Font.Normal
            indicator: Icon {
                x: AppState.rightToLeft ? parent.width - width - 12 : 12
                anchors.verticalCenter: parent.verticalCenter
                visible: parent.current
                name: "check"
                size: 20
                color: Theme.primary
            }
            leftPadding: AppState.rightToLeft ? 16 : 44
            rightPadding: AppState.rightToLeft ? 44 : 16
            Accessible.role: Accessible.RadioButton
            Accessible.name: modelData.name
            Accessible.checkable: true
            Accessible.checked: current
            onTriggered: AppState.setLang(modelData.code)
        }
    }
}
