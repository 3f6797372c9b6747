import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarn.Ui
import Tarn.Ui.Native
import Tarn.App

// The first tab: the connect button with the connection's status, and the dashboard of tiles.
Rectangle {
    id: page
    objectName: "homePage"

    // True exactly while this tab is selected and the window is visible and not minimised.
    property bool active: false
    // Opens the plans screen (closable).
    signal upgradeRequested()

    readonly property string status: AppState.status
    // The chart and the session's traffic belong to a session: a stop (or leaving the account)
    // empties them; an unexpected end keeps them, ending with the drop, as the explanation.
    readonly property bool sessionShown: page.status !== "disconnected"
    // The figures follow each traffic sample only while the page can be seen: a hidden window lays
    // out no text every second. Shown again, they read the current values at once.
    readonly property bool figuresLive: page.active && page.sessionShown
    // Italic only where the script has italic faces: Arabic has none here (its glyphs would come
    // out as boxes), and slanted CJK reads worse than upright.
    readonly property bool italicHints: ["en", "es", "fr", "pt", "ru", "vi"].indexOf(AppState.lang) >= 0
    readonly property bool connected: status === "connected"
    readonly property string planState: HomeLogic.planState(AppState.user)
    readonly property var statusColors: ({
        disconnected: Theme.onSurfaceVariant,
        connecting: Brand.connectingAmber,
        connected: Brand.connectedGreen,
        error: Theme.error
    })
    readonly property color statusColor: statusColors[status] || statusColors.disconnected
    readonly property bool togglesOpen: HomeLogic.togglesAcceptTaps(status)
    // Milliseconds since the tunnel came up, sampled once a second while seen.
    property real connectedMs: 0

    color: Theme.surface
    Accessible.role: Accessible.Pane
    Accessible.name: qsTrId("tab_home")

    function tapConnect() {
        const tap = HomeLogic.connectTap(page.status, AppState.canConnect, AppState.busy)
        if (tap === "toggle") {
            AppState.toggleConnectTask()
        } else if (tap === "refreshAccount") {
            // Nothing to connect to: say why instead of doing nothing.
            // Nothing to connect to: say why, once. A failed refresh shows in the error line; one
            // that worked and still found nothing gets the snackbar.
            AppState.refreshAccountTask().then(code => {
                if (code === "" && !AppState.canConnect)
                    Messages.showError(qsTrId("servers_empty"))
            })
        }
    }

    Timer {
        objectName: "connectedClock"
        interval: 1000
        repeat: true
        triggeredOnStart: true
        running: page.active && page.connected
        onTriggered: page.connectedMs = AppState.connectedMs()
    }
    onConnectedChanged: connectedMs = AppState.connectedMs()

    // The user is around: a settled halo breathes again. Qt Quick repeats the last hover with every
    // frame, so only a pointer that really moved counts.
    HoverHandler {
        property point lastSeen: Qt.point(-1, -1)
        onPointChanged: {
            const at = point.scenePosition
            if (at.x !== lastSeen.x || at.y !== lastSeen.y) {
                lastSeen = at
                connectControl.wake()
            }
        }
    }

    NetworkCheck {
        id: networkCheck
        state: AppState
    }

    // Keeps the focused control, a new error or an opened step in view.
    FocusScroller {
        id: focusScroller
        flickable: scroller
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: content.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: content
            x: 24
            y: 24
            width: scroller.width - 48
            spacing: 16

            RowLayout {
                width: parent.width
                spacing: 12
                BrandLogo { size: Brand.logoHome }
                Text {
                    Layout.fillWidth: true
                    text: "Tarn VPN"
                    color: Theme.onSurface
                    font.pixelSize: Brand.titleLarge
                    font.weight: Font.ExtraBold
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                HomePlanChip {
                    objectName: "planChip"
                    visible: page.planState !== ""
                    planState: page.planState
                    onClicked: page.upgradeRequested()
                }
            }

            HomeTrialBanner {
                objectName: "trialBanner"
                width: parent.width
                visible: AppState.onTrial
                title: HomeLogic.trialTitle(AppState.lang, AppState.daysLeft)
                priceLine: HomeLogic.trialPriceLine(AppState.lang, AppState.plans)
                onUpgradeRequested: page.upgradeRequested()
            }

            Card {
                width: parent.width
                spacing: 10

                HomeConnectButton {
                    id: connectControl
                    objectName: "connectControl"
                    anchors.horizontalCenter: parent.horizontalCenter
                    status: page.status
                    busy: page.status === "connecting" || AppState.busy
                    active: page.active
                    accessibleName: HomeLogic.connectButtonName(AppState.lang, page.status)
                    onTapped: page.tapConnect()
                }
                Text {
                    objectName: "statusLine"
                    width: parent.width
                    text: AppState.reconnectAttempt > 0
                          ? qsTrId("status_reconnecting").replace("{n}", AppState.reconnectAttempt)
                          : qsTrId(HomeLogic.statusKey(page.status, AppState.stoppedUnexpectedly))
                    color: page.statusColor
                    font.pixelSize: Brand.titleLarge
                    font.weight: Font.Bold
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    // A change of the connection is announced.
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                Text {
                    objectName: "statusHint"
                    width: parent.width
                    text: page.connected ? HomeLogic.formatDuration(page.connectedMs)
                                         : page.status === "connecting" ? qsTrId("status_connecting_hint")
                                                                        : qsTrId("tap_to_connect")
                    color: Theme.onSurfaceVariant
                    font.pixelSize: Brand.bodyMedium
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                ErrorLine {
                    id: homeError
                    objectName: "homeError"
                    actions: ["toggleConnect"]
                    text: HomeLogic.errorLine(AppState.lang, homeError.code, page.status,
                                              AppState.stoppedUnexpectedly)
                    onTextChanged: if (homeError.text !== "") focusScroller.revealLater(homeError)
                }
                // A problem of the computer, apart from what the last action said (once when both
                // say the same).
                ErrorLine {
                    objectName: "homeSystemNotice"
                    text: AppState.systemNotice !== AppState.error ? AppState.systemNoticeText : ""
                }
            }

            Flow {
                id: dashboard
                readonly property real tileWidth: HomeLogic.tileWidth(width)
                width: parent.width
                spacing: 12

                DashTile {
                    objectName: "speedTile"
                    width: dashboard.tileWidth
                    iconName: "speed"
                    title: qsTrId("tile_speed")

                    SpeedChart {
                        objectName: "speedChart"
                        width: parent.width
                        height: 64
                        state: page.sessionShown ? AppState : null
                        uploadColor: Theme.primary
                        downloadColor: Brand.downloadCyan
                    }
                    Row {
                        width: parent.width
                        HomeValue {
                            width: parent.width / 2
                            text: HomeLogic.formatBytes(page.figuresLive ? AppState.down : 0, true)
                            spokenLabel: qsTrId("download")
                            iconName: "arrow_downward"
                            tint: Brand.downloadCyan
                        }
                        HomeValue {
                            width: parent.width / 2
                            text: HomeLogic.formatBytes(page.figuresLive ? AppState.up : 0, true)
                            spokenLabel: qsTrId("upload")
                            iconName: "arrow_upward"
                            tint: Theme.primary
                        }
                    }
                }

                DashTile {
                    objectName: "trafficTile"
                    width: dashboard.tileWidth
                    iconName: "data_usage"
                    title: qsTrId("tile_traffic")

                    Row {
                        width: parent.width
                        HomeValue {
                            objectName: "trafficDown"
                            width: parent.width / 2
                            label: qsTrId("download")
                            text: HomeLogic.formatBytes(page.figuresLive ? AppState.downTotal : 0)
                            iconName: "arrow_downward"
                            tint: Brand.downloadCyan
                        }
                        HomeValue {
                            width: parent.width / 2
                            label: qsTrId("upload")
                            text: HomeLogic.formatBytes(page.figuresLive ? AppState.upTotal : 0)
                            iconName: "arrow_upward"
                            tint: Theme.primary
                        }
                    }
                }

                DashTile {
                    objectName: "modeTile"
                    width: dashboard.tileWidth
                    iconName: "alt_route"
                    title: qsTrId("mode")

                    HomeToggle {
                        objectName: "modeToggle"
                        width: parent.width
                        options: [{ value: false, label: qsTrId("mode_smart"), icon: "auto_awesome" },
                                  { value: true, label: qsTrId("mode_global"), icon: "public" }]
                        selected: AppState.global
                        accepting: page.togglesOpen
                        onChosen: value => AppState.setGlobal(value)
                    }
                    Text {
                        width: parent.width
                        text: AppState.global ? qsTrId("mode_global_hint") : qsTrId("mode_smart_hint")
                        color: Theme.onSurfaceVariant
                        font.pixelSize: Brand.bodySmall
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        textFormat: Text.PlainText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Text {
                        width: parent.width
                        visible: !page.togglesOpen
                        text: qsTrId("toggle_locked_hint")
                        color: Theme.onSurfaceVariant
                        font.pixelSize: Brand.bodySmall
                        font.italic: page.italicHints
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        textFormat: Text.PlainText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                DashTile {
                    objectName: "detectionTile"
                    width: dashboard.tileWidth
                    iconName: "travel_explore"
                    title: qsTrId("tile_detection")
                    trailing: IconButton {
                        objectName: "detectRefresh"
                        visible: page.connected
                        enabled: !networkCheck.checking
                        implicitWidth: 32
                        implicitHeight: 32
                        iconSize: 18
                        iconName: "refresh"
                        tip: qsTrId("refresh")
                        onClicked: networkCheck.refresh()
                    }

                    Text {
                        objectName: "detectOff"
                        width: parent.width
                        visible: networkCheck.phase === NetworkCheck.Off
                        text: qsTrId("detect_off")
                        color: Theme.onSurfaceVariant
                        font.pixelSize: Brand.bodyMedium
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        textFormat: Text.PlainText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Row {
                        objectName: "detectChecking"
                        visible: networkCheck.phase === NetworkCheck.Checking
                        spacing: 8
                        BusyIndicator {
                            anchors.verticalCenter: parent.verticalCenter
                            implicitWidth: 16
                            implicitHeight: 16
                            padding: 0
                            running: page.active && parent.visible
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTrId("detect_checking")
                            color: Theme.onSurfaceVariant
                            font.pixelSize: Brand.bodyMedium
                            textFormat: Text.PlainText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                    Text {
                        objectName: "detectNone"
                        width: parent.width
                        visible: networkCheck.phase === NetworkCheck.Unreachable
                        text: qsTrId("detect_none")
                        color: Theme.error
                        font.pixelSize: Brand.bodyMedium
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        textFormat: Text.PlainText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    RowLayout {
                        objectName: "detectFound"
                        width: parent.width
                        visible: networkCheck.phase === NetworkCheck.Found
                        spacing: 8
                        Icon {
                            name: "verified"
                            size: 20
                            color: Brand.connectedGreen
                        }
                        Column {
                            Layout.fillWidth: true
                            Text {
                                width: parent.width
                                text: qsTrId("detect_ok")
                                color: Theme.onSurfaceVariant
                                font.pixelSize: Brand.bodySmall
                                horizontalAlignment: Text.AlignLeft
                                textFormat: Text.PlainText
                            }
                            TextEdit {
                                objectName: "exitAddress"
                                width: parent.width
                                text: networkCheck.address
                                readOnly: true
                                selectByMouse: true
                                color: Theme.onSurface
                                selectionColor: Theme.primary
                                selectedTextColor: Theme.onPrimary
                                font.pixelSize: Brand.titleMedium
                                font.weight: Font.Bold
                                horizontalAlignment: Text.AlignLeft
                                textFormat: TextEdit.PlainText
                                Accessible.role: Accessible.StaticText
                                Accessible.name: qsTrId("detect_ok") + " " + text
                            }
                        }
                    }
                }

                DashTile {
                    objectName: "planTile"
                    width: dashboard.tileWidth
                    visible: page.planState !== ""
                    iconName: page.planState === "premium" ? "workspace_premium" : "card_giftcard"
                    title: qsTrId("plan")
                    trailing: TextButton {
                        objectName: "planAction"
                        // As tall as the tile's title row.
                        implicitHeight: 32
                        topInset: 0
                        bottomInset: 0
                        text: page.planState === "premium" ? qsTrId("renew") : qsTrId("upgrade")
                        // Told apart from the trial banner's button of the same text.
                        Accessible.name: qsTrId("plan") + ": " + text
                        onClicked: page.upgradeRequested()
                    }

                    Text {
                        objectName: "planName"
                        width: parent.width
                        text: page.planState === "premium" ? qsTrId("plan_vip")
                                                           : page.planState === "trial" ? qsTrId("plan_free")
                                                                                        : qsTrId("expired")
                        color: page.planState === "expired" ? Theme.error : Theme.onSurface
                        font.pixelSize: Brand.titleMedium
                        font.weight: Font.Bold
                        horizontalAlignment: Text.AlignLeft
                        textFormat: Text.PlainText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Text {
                        objectName: "planExpiry"
                        readonly property string line: HomeLogic.planExpiryLine(AppState.lang, AppState.user,
                                                                                AppState.daysLeft)
                        width: parent.width
                        visible: line !== ""
                        text: line
                        color: Theme.onSurfaceVariant
                        font.pixelSize: Brand.bodySmall
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        textFormat: Text.PlainText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                DashTile {
                    objectName: "routeTile"
                    width: dashboard.tileWidth
                    iconName: "lan"
                    title: qsTrId("route_tun")

                    HomeToggle {
                        objectName: "routeToggle"
                        width: parent.width
                        options: [{ value: true, label: qsTrId("route_tun"), icon: "computer" },
                                  { value: false, label: qsTrId("route_proxy"), icon: "language" }]
                        selected: AppState.tun
                        accepting: page.togglesOpen
                        onChosen: value => AppState.setTun(value)
                    }
                    Text {
                        width: parent.width
                        text: AppState.tun ? qsTrId("route_tun_hint") : qsTrId("route_proxy_hint")
                        color: Theme.onSurfaceVariant
                        font.pixelSize: Brand.bodySmall
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        textFormat: Text.PlainText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Text {
                        width: parent.width
                        visible: !page.togglesOpen
                        text: qsTrId("toggle_locked_hint")
                        color: Theme.onSurfaceVariant
                        font.pixelSize: Brand.bodySmall
                        font.italic: page.italicHints
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                        textFormat: Text.PlainText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }
    }
}
