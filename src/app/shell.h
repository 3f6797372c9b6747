#pragma once

#include "app/quit_path.h"
#include "core/core_status.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class AppState;
class CatalogueTranslator;
class QQmlApplicationEngine;
class QQmlComponent;
class SystemTheme;
class TarnVpnApp;
class Tray;

// Everything between the application state and the screen: loads the window with its start view
// before the state exists, then the screens with their texts and theme over the state; shows the
// window, hides it on close (or quits where there is no tray), keeps the tray in step with the
// state, and runs the one way out.
class Shell : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        bool tray = true; // false: never create one (screenshots, tests)
        QList<std::chrono::milliseconds> retryDelays;
        QuitPath::Timing quit;
        std::function<void(int)> exit; // ends the process; QCoreApplication::exit when empty
        bool followSystemTheme = true;
    };

    // The saved look the start view is drawn in until the state exists.
    struct Look
    {
        QString themeMode;
        int accent = 0;
    };

    explicit Shell(Options options, QObject *parent = nullptr);
    // Over a state that exists already: attached at once.
    Shell(AppState *state, Options options, QObject *parent = nullptr);
    ~Shell() override;

    // Loads the root window (hidden) with its start view, in the attached state's look or else in
    // `look`. False when it could not be created.
    bool load(const Look &look);
    bool load();
    // Hands the application state over: the tray, the texts, the quit path, and the screens, which
    // are made behind the start view and then shown (screensShown).
    void attach(AppState *state);
    // Starts compiling the screens while the state is being made (only making them needs it).
    void compileScreens();
    bool screensReady() const;
    // Shows and focuses the window at once and again after the retry delays.
    void start();
    // Shows, restores and focuses the window.
    void showWindow();
    // The quit path; see QuitPath.
    void quit();
    // The quit path, returning only once it has ended (for the end of the session).
    void quitToEnd();
    bool quitting() const;

    // What the tray shows and has popped up about the state's systemNotice, kept also where there
    // is no tray (so it can be checked anywhere).
    QString trayTooltip() const { return m_trayTooltip; }
    const QStringList &trayNotices() const { return m_trayNotices; }

    QQuickWindow *window() const { return m_window; }
    QQmlApplicationEngine *engine() const { return m_engine.get(); }
    TarnVpnApp *app() const { return m_app; }
    Tray *tray() const { return m_tray; }

signals:
    // A moment after the frame that first showed the screens.
    void screensShown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onScreensReadyChanged();

private:
    void onStateChanged();
    void makeTray();
    void updateTray();
    void updateStartLook();
    void onWindowClose();
    void toggleConnect();

    QPointer<AppState> m_state;
    Options m_options;
    TarnVpnApp *m_app = nullptr;
    SystemTheme *m_systemTheme = nullptr;
    Tray *m_tray = nullptr;
    QuitPath *m_quitPath = nullptr;
    std::unique_ptr<CatalogueTranslator> m_translator;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    QPointer<QQmlComponent> m_screensAhead;
    Look m_look;
    QString m_lang;
    CoreStatus m_lastStatus = CoreStatus::disconnected;
    QString m_problemTold;
    QString m_trayTooltip;
    QStringList m_trayNotices;
    bool m_userClosed = false;
    // The tray is wanted but not made yet.
    bool m_trayPending = false;
};
