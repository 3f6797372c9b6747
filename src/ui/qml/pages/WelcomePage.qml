import QtQuick
import QtQuick.Controls
import Tarn.Ui
import Tarn.App

// The first-run screen: start the free trial (an account confirmed with an e-mail code) or log in.
// It keeps only its mode and what is typed; the root replaces it once a log-in is held.
Rectangle {
    id: page

    component FeatureChip: Rectangle {
        property string iconName
        property string key
        objectName: "welcomeChip"
        width: chipRow.implicitWidth + 24
        height: 34
        radius: 17
        color: Theme.secondaryContainer
        Accessible.role: Accessible.StaticText
        Accessible.name: chipText.text
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 6
            Icon {
                name: iconName
                size: 16
                color: Theme.onSecondaryContainer
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: chipText
                text: qsTrId(key)
                color: Theme.onSecondaryContainer
                font.pixelSize: Brand.bodySmall
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    // True while the welcome screen fills the window and the window is visible and not minimised.
    property bool active: false
    // The gear button: the root shows the Settings tab, and the welcome does not return this run.
    signal settingsRequested()

    // A session the backend ended opens in log-in mode with its address filled in (on creation).
    property bool loginMode: false
    // Follow-ups of an operation look here first: a successful log-in replaces the screen meanwhile.
    readonly property var guard: ({ alive: true })

    function submit() {
        if (AppState.busy)
            return
        const guard = page.guard
        const register = !page.loginMode
        AppState.loginTask(email.text.trim(), password.text, register).then((code) => {
            if (!guard.alive)
                return
            if (code === "") {
                password.clear()
                AppState.loadPlansTask()
            } else if (code === "email_taken" && register) {
                page.loginMode = true
            }
        })
    }

    function verify(typed) {
        if (AppState.busy)
            return
        const guard = page.guard
        AppState.verifyCodeTask(typed).then((result) => {
            if (guard.alive && result === "" && codeStep.field)
                codeStep.field.text = ""
        })
    }

    color: Theme.surface
    Accessible.role: Accessible.Pane
    Accessible.name: "Tarn VPN"
    // Set once, never bound: every notification would run a binding again over what was typed.
    Component.onCompleted: {
        page.loginMode = AppState.leftReason === "revoked"
        email.text = AppState.leftEmail
        email.forceActiveFocus()
    }
    Component.onDestruction: guard.alive = false

    DiagonalGradient {
        id: band
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56

        Row {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            ToolButton {
                id: languageButton
                objectName: "welcomeLanguage"
                focusPolicy: Qt.StrongFocus
                background: Rectangle {
                    implicitHeight: 40
                    radius: 20
                    color: Qt.rgba(1, 1, 1, languageButton.down ? 0.24 : languageButton.hovered ? 0.14 : 0)
                    border.width: languageButton.visualFocus ? 2 : 0
                    border.color: "white"
                }
                Accessible.role: Accessible.ButtonMenu
                Accessible.name: qsTrId("settings_language")
                onClicked: {
                    if (!languageMenu.item)
                        languageMenu.setSource("qrc:/Tarn/Ui/pages/welcome/WelcomeLanguageMenu.qml",
                                               { opener: languageButton })
                    languageMenu.item.open()
                }
                Loader {
                    anchors.fill: parent
                    active: (languageButton.hovered || languageButton.visualFocus)
                        && !(languageMenu.item && languageMenu.item.visible)
                    source: "qrc:/Tarn/Ui/components/TarnToolTip.qml"
                    onLoaded: {
                        item.text = Qt.binding(() => qsTrId("settings_language"))
                        item.visible = true
                    }
                }
                contentItem: Row {
                    spacing: 6
                    Icon { name: "language"; size: 20; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: {
                            const entry = AppState.languages.find(l => l.code === AppState.lang)
                            return entry ? entry.name : AppState.lang
                        }
                        color: "white"
                        font.pixelSize: Brand.bodyMedium
                        font.weight: Font.DemiBold
                        textFormat: Text.PlainText
                    }
                }
                // The menu is made when first opened.
                Loader {
                    id: languageMenu
                }
            }
            IconButton {
                objectName: "welcomeSettings"
                iconName: "settings"
                iconColor: "white"
                tip: qsTrId("tab_settings")
                onClicked: page.settingsRequested()
            }
        }
    }

    // Keeps the focused control, a new error or an opened step in view.
    FocusScroller {
        id: focusScroller
        flickable: scroller
    }

    // What a ScrollView would make, but for its horizontal bar, which this page never needs.
    Flickable {
        id: scroller
        anchors.top: band.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: content.height
        clip: true
        pixelAligned: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: content
            width: Math.min(scroller.width - 32, 440)
            x: (scroller.width - width) / 2
            topPadding: 20
            bottomPadding: 24
            spacing: 14

            BrandLogo {
                size: Brand.logoWelcome
                anchors.horizontalCenter: parent.horizontalCenter
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Tarn VPN"
                color: Theme.onSurface
                font.pixelSize: Brand.headlineSmall + 4
                font.weight: Font.ExtraBold
                textFormat: Text.PlainText
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTrId("tagline")
                color: Theme.onSurfaceVariant
                font.pixelSize: Brand.bodyLarge
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Card {
                width: parent.width
                padding: 20
                spacing: 12

                Text {
                    objectName: "welcomeTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    text: page.loginMode ? qsTrId("login_title") : qsTrId("trial_title")
                    color: Theme.onSurface
                    font.pixelSize: Brand.titleLarge
                    font.weight: Font.Bold
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "welcomeNotice"
                    width: parent.width
                    visible: text !== ""
                    horizontalAlignment: Text.AlignLeft
                    text: AppState.leftReason === "deleted" ? qsTrId("account_deleted_notice")
                        : AppState.leftReason === "revoked" ? qsTrId("session_ended") : ""
                    color: Theme.primary
                    font.pixelSize: Brand.bodyMedium
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    text: page.loginMode ? qsTrId("login_subtitle") : qsTrId("trial_subtitle")
                    color: Theme.onSurfaceVariant
                    font.pixelSize: Brand.bodyMedium
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                TarnTextField {
                    id: email
                    objectName: "welcomeEmail"
                    width: parent.width
                    iconName: "mail"
                    placeholderText: qsTrId("email")
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                }
                TarnTextField {
                    id: password
                    objectName: "welcomePassword"
                    property bool obscure: true
                    width: parent.width
                    iconName: "lock"
                    placeholderText: qsTrId("password")
                    echoMode: obscure ? TextInput.Password : TextInput.Normal
                    passwordCharacter: "•"
                    leftPadding: 48
                    rightPadding: 48
                    Accessible.name: qsTrId("password")
                    onAccepted: page.submit()
                    IconButton {
                        objectName: "welcomeObscure"
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        iconName: password.obscure ? "visibility" : "visibility_off"
                        tip: password.obscure ? qsTrId("show_password") : qsTrId("hide_password")
                        onClicked: password.obscure = !password.obscure
                    }
                }
                GradientButton {
                    objectName: "welcomeSubmit"
                    width: parent.width
                    busy: AppState.busy
                    iconName: page.loginMode ? "login" : "rocket_launch"
                    text: page.loginMode ? qsTrId("login") : qsTrId("start_trial")
                    onClicked: page.submit()
                }

                EmailCodeStep {
                    id: codeStep
                    objectName: "welcomeCodeStep"
                    width: parent.width
                    onVerifyRequested: (typed) => page.verify(typed)
                    // The whole step, its confirm button too, comes into view when it opens.
                    onVisibleChanged: if (visible) focusScroller.revealLater(codeStep)
                }

                ErrorLine {
                    id: welcomeError
                    objectName: "welcomeError"
                    actions: ["login", "verifyCode", "resendCode"]
                    onTextChanged: if (welcomeError.text !== "") focusScroller.revealLater(welcomeError)
                }
                ErrorLine {
                    objectName: "welcomeSystemNotice"
                    text: AppState.systemNoticeText
                }
                TextButton {
                    objectName: "welcomeSwitch"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: page.loginMode ? qsTrId("switch_to_trial") : qsTrId("switch_to_login")
                    onClicked: page.loginMode = !page.loginMode
                }
            }

            Item {
                id: chips
                readonly property int spacing: 8
                // The chips fill lines in order and each line is centred (from the right when the
                // layout is mirrored): where each chip goes, from their widths. Placed by hand, as
                // rows of a repeater would make every chip twice (once to measure it).
                readonly property var places: {
                    const all = [fastChip, secureChip, globalChip]
                    const mirrored = chips.LayoutMirroring.enabled
                    const result = []
                    let line = []
                    let used = 0
                    let y = 0
                    // As a centring anchor places a line: on a whole pixel, an odd width's half
                    // rounded up.
                    const half = (w) => Math.trunc(w) % 2 ? (w + 1) / 2 : w / 2
                    const close = () => {
                        const start = half(width) - half(used)
                        let offset = 0
                        for (const chip of line) {
                            const x = mirrored ? start + used - offset - chip.width : start + offset
                            result.push(Qt.point(x, y))
                            offset += chip.width + spacing
                        }
                        y += line.length > 0 ? line[0].height + spacing : 0
                    }
                    for (const chip of all) {
                        if (line.length > 0 && used + spacing + chip.width > width) {
                            close()
                            line = []
                            used = 0
                        }
                        used += (line.length > 0 ? spacing : 0) + chip.width
                        line.push(chip)
                    }
                    close()
                    return { points: result, height: Math.max(0, y - spacing) }
                }
                width: parent.width
                height: places.height

                FeatureChip {
                    id: fastChip
                    iconName: "bolt"
                    key: "feature_fast"
                    x: chips.places.points[0].x
                    y: chips.places.points[0].y
                }
                FeatureChip {
                    id: secureChip
                    iconName: "shield"
                    key: "feature_secure"
                    x: chips.places.points[1].x
                    y: chips.places.points[1].y
                }
                FeatureChip {
                    id: globalChip
                    iconName: "speed"
                    key: "feature_global"
                    x: chips.places.points[2].x
                    y: chips.places.points[2].y
                }
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: qsTrId("trial_no_card")
                color: Theme.onSurfaceVariant
                font.pixelSize: Brand.bodySmall
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
