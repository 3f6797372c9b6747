#include "app/shell.h"

#include "app/accessible_item.h"
#include "app/gates.h"
#include "app/start_report.h"
#include "app/system_theme.h"
#include "app/tarn_vpn_app.h"
#include "app/tray.h"
#include "app/window_steps.h"
#include "app_state/app_state.h"
#include "i18n/catalogue.h"
#include "ui/brand.h"
#include "ui/catalogue_translator.h"
#include "ui/icon_font.h"
#include "ui/native_types.h"
#include "ui/qr_images.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <utility>

Q_IMPORT_QML_PLUGIN(Tarn_UiPlugin)

namespace {

const QUrl kRoot(QStringLiteral("qrc:/Tarn/Ui/Main.qml"));
const QUrl kScreens(QStringLiteral("qrc:/Tarn/Ui/Screens.qml"));
// From the frame that first shows the screens to the work they leave for later.
constexpr std::chrono::milliseconds kAfterScreenSettle(400);

// The objects QML reaches as the singletons of "Tarn.App"; one shell at a time.
QPointer<AppState> g_state;
QPointer<TarnVpnApp> g_app;

template <typename T> QObject *shared(QPointer<T> &object)
{
    if (object)
        QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}

void registerForQml()
{
    static const bool registered = [] {
        qmlRegisterSingletonType<AppState>("Tarn.App", 1, 0, "AppState",
                                           [](QQmlEngine *, QJSEngine *) { return shared(g_state); });
        qmlRegisterSingletonType<TarnVpnApp>("Tarn.App", 1, 0, "App",
                                             [](QQmlEngine *, QJSEngine *) { return shared(g_app); });
        ui::registerNativeTypes();
        return true;
    }();
    Q_UNUSED(registered);
}

void prepareLook()
{
    // The desktop's own style would otherwise be taken; our screens are drawn for Material. The
    // style can be chosen once per process, before the first engine loads.
    static const bool styled = [] {
        if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
            QQuickStyle::setStyle(QStringLiteral("Material"));
        return true;
    }();
    Q_UNUSED(styled);
    QFont font = QGuiApplication::font();
    font.setFamilies(Brand::fontFamilies());
    QGuiApplication::setFont(font);
    // Registered before any text is laid out: a font added later makes every text lay out again.
    (void)Icons::family();
}

} // namespace

Shell::Shell(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    if (!m_options.exit)
        m_options.exit = [](int code) { QCoreApplication::exit(code); };
    if (m_options.followSystemTheme) {
        m_systemTheme = new SystemTheme(this);
        connect(m_systemTheme, &SystemTheme::darkChanged, this, [this](bool dark) {
            if (m_app)
                m_app->setSystemDark(dark);
            updateStartLook();
        });
    }
}

Shell::Shell(AppState *state, Options options, QObject *parent)
    : Shell(std::move(options), parent)
{
    attach(state);
}

Shell::~Shell()
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_engine.reset();
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
}

void Shell::attach(AppState *state)
{
    Q_ASSERT(state && !m_state);
    m_state = state;
    m_app = new TarnVpnApp(state, this);
    if (m_systemTheme)
        m_app->setSystemDark(m_systemTheme->dark());

    QuitPath::Steps steps;
    steps.shutdown = [state = QPointer<AppState>(state)]() -> QCoro::Task<void> {
        if (state)
            co_await state->shutdown();
    };
    steps.hideTray = [this]() {
        if (m_tray)
            m_tray->hide();
    };
    steps.exit = m_options.exit;
    m_quitPath = new QuitPath(std::move(steps), m_options.quit, this);

    connect(state, &AppState::changed, this, &Shell::onStateChanged);
    // A restart as administrator hands over: this copy leaves the way every quit does.
    connect(state, &AppState::quitRequested, this, &Shell::quit);
    // What failed without the user watching (connect on start, a reconnect that gave up) is told
    // in the tray as well.
    connect(state, &AppState::attention, this, [this](const QString &code) {
        if (m_tray && m_state && !quitting())
            m_tray->notify(QStringLiteral("Tarn VPN"), i18n::trError(m_state->lang(), code));
    });

    m_lang = state->lang();
    m_lastStatus = state->shownStatus();

    m_translator = std::make_unique<CatalogueTranslator>(
        [state = QPointer<AppState>(state)]() { return state ? state->lang() : QStringLiteral("en"); });
    QCoreApplication::installTranslator(m_translator.get());

    g_state = m_state;
    g_app = m_app;
    m_look = {state->themeMode(), state->accent()};
    updateStartLook();
    if (m_window)
        m_window->setProperty("stateReady", true);
    // The state may already carry a problem from start-up (a failed proxy repair).
    updateTray();

    // With the window on screen the tray icon waits until the first screen can be used: registering
    // it on the session bus and drawing its icon would take from the start. A start in the tray
    // has it at once.
    m_trayPending = m_options.tray;
    if (m_trayPending && m_window && m_window->isVisible())
        connect(this, &Shell::screensShown, this, &Shell::makeTray, Qt::SingleShotConnection);
    else
        makeTray();
}

void Shell::makeTray()
{
    if (!std::exchange(m_trayPending, false) || !m_state)
        return;
    m_tray = new Tray(this);
    if (!m_tray->available()) {
        delete m_tray;
        m_tray = nullptr;
        return;
    }
    connect(m_tray, &Tray::openRequested, this, &Shell::showWindow);
    connect(m_tray, &Tray::toggleRequested, this, &Shell::toggleConnect);
    connect(m_tray, &Tray::quitRequested, this, &Shell::quit);
    m_tray->setLanguage(m_lang);
    updateTray();
    // A problem told before the icon existed (a failed proxy repair at start) is told in it too.
    if (!m_problemTold.isEmpty() && m_problemTold == m_state->systemNotice() && !m_trayNotices.isEmpty() &&
        !quitting())
        m_tray->notify(QStringLiteral("Tarn VPN"), m_trayNotices.constLast());
}

bool Shell::load(const Look &look)
{
    prepareLook();
    registerForQml();
    AccessibleItem::install();
    if (!m_state)
        m_look = look;

    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_engine->addImageProvider(QStringLiteral("shareqr"), new ShareQrProvider);
    m_engine->addImageProvider(QStringLiteral("payqr"), new PayQrProvider);
    m_engine->load(kRoot);
    const QList<QObject *> roots = m_engine->rootObjects();
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.constFirst());
    if (!m_window) {
        qWarning("the interface could not be loaded");
        return false;
    }
    m_window->installEventFilter(this);
    updateStartLook();
    QQmlProperty(m_window, QStringLiteral("screensReady"))
        .connectNotifySignal(this, SLOT(onScreensReadyChanged()));
    if (m_state)
        m_window->setProperty("stateReady", true);
    // For the start-up benchmark: the first frame, the first screen fully shown (no fade of the screens
    // under way) and taking typing, and the first letter typed.
    if (qEnvironmentVariableIsSet("TARN_REPORT_FIRST_FRAME")) {
        QPointer<QQuickItem> screens;
        for (QQuickItem *item : m_window->contentItem()->childItems()) {
            if (item->objectName() == u"screens")
                screens = item;
        }
        new StartReport(
            m_window, [this, screens]() { return screensReady() && screens && screens->opacity() >= 1.0; },
            this);
    }
    return true;
}

bool Shell::load()
{
    return load(Look{});
}

bool Shell::screensReady() const
{
    return m_window && m_window->property("screensReady").toBool();
}

void Shell::compileScreens()
{
    // The engine keeps what the component compiled; the window's loader finds it there.
    if (m_engine && !m_screensAhead)
        m_screensAhead = new QQmlComponent(m_engine.get(), kScreens, QQmlComponent::Asynchronous, this);
}

void Shell::onScreensReadyChanged()
{
    if (!screensReady())
        return;
    if (m_screensAhead)
        m_screensAhead->deleteLater();
    // The processes, the window icon and the tray icon wait until the screen has been drawn and has
    // had a moment to take typing: nothing on it needs them, and they would share the processor.
    window_steps::afterShown(
        m_window,
        [this]() {
            if (m_state)
                m_state->afterFirstScreen();
            emit screensShown();
        },
        kAfterScreenSettle);
}

// Until the state exists the start view is drawn in the look saved by the last run.
void Shell::updateStartLook()
{
    if (!m_window)
        return;
    const bool systemDark = m_systemTheme && m_systemTheme->dark();
    m_window->setProperty("dark", Brand::isDark(m_look.themeMode, systemDark));
    m_window->setProperty("accent", m_look.accent);
}

void Shell::start()
{
    const QList<std::chrono::milliseconds> delays =
        m_options.retryDelays.isEmpty() ? window_steps::kRetryDelays : m_options.retryDelays;
    window_steps::showWithRetries(QPointer<QWindow>(m_window.data()), delays,
                                  [this]() { return m_userClosed || quitting(); });
}

void Shell::showWindow()
{
    m_userClosed = false;
    window_steps::showAndFocus(m_window);
}

void Shell::quit()
{
    // Before the state exists nothing has been started that would need stopping.
    if (!m_quitPath) {
        m_options.exit(0);
        return;
    }
    m_quitPath->run();
}

void Shell::quitToEnd()
{
    if (!m_quitPath) {
        m_options.exit(0);
        return;
    }
    m_quitPath->runToEnd();
}

bool Shell::quitting() const
{
    return m_quitPath && m_quitPath->running();
}

bool Shell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        event->ignore();
        onWindowClose();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void Shell::onWindowClose()
{
    m_userClosed = true;
    // Closed before the tray icon was made: it is made now, for the window to go to.
    makeTray();
    switch (gates::closeAction(m_tray != nullptr)) {
    case gates::CloseAction::Hide:
        if (m_window)
            m_window->hide();
        break;
    case gates::CloseAction::Quit:
        quit();
        break;
    }
}

void Shell::toggleConnect()
{
    // toggleConnect keeps its failures as the state's error, which the home screen shows.
    [](QPointer<AppState> state) -> QCoro::Task<void> {
        if (state)
            co_await state->toggleConnect();
    }(m_state);
}

void Shell::onStateChanged()
{
    if (!m_state)
        return;
    const QString lang = m_state->lang();
    if (lang != m_lang) {
        m_lang = lang;
        if (m_engine)
            m_engine->retranslate();
        if (m_tray)
            m_tray->setLanguage(lang);
    }

    updateTray();
}

void Shell::updateTray()
{
    const QString lang = m_lang;
    // A reconnect under way shows as connecting: the tunnel is on its way back, not lost.
    const CoreStatus status = m_state->shownStatus();
    const CoreStatus before = m_lastStatus;
    m_lastStatus = status;
    // A problem of the computer (a proxy left pointing at a stopped engine leaves the user offline)
    // is told once each time it comes up, whether or not the window is up, and stays in the
    // tooltip while it lasts.
    const QString problem = m_state->systemNotice();
    m_trayTooltip = gates::trayTooltip(status, lang, problem, m_state->reconnectAttempt());
    const bool tell = !problem.isEmpty() && problem != m_problemTold && !quitting();
    m_problemTold = problem;
    if (tell)
        m_trayNotices.append(m_state->systemNoticeText());
    if (!m_tray)
        return;
    m_tray->setTooltip(m_trayTooltip);
    if (tell)
        m_tray->notify(QStringLiteral("Tarn VPN"), m_trayNotices.constLast());
    m_tray->setConnectText(i18n::tr(lang, gates::trayConnectKey(status)));
    if (quitting() || (m_window && m_window->isVisible()))
        return;
    if (const auto notice = gates::endedNotice(before, status, m_state->busy(), m_state->loggedIn()))
        m_tray->notify(QStringLiteral("Tarn VPN"), i18n::tr(lang, *notice));
}
