#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QPlatformMenu;
class QPlatformMenuItem;
class QPlatformSystemTrayIcon;

// The notification-area icon: its tooltip follows the connection, its menu opens the window,
// connects or disconnects, and quits. Absent where the desktop has no tray.
// Drawn by the platform itself (a StatusNotifierItem with a D-Bus menu on Linux, the shell's icon
// with a native menu on Windows), so the program needs no QtWidgets, which QSystemTrayIcon and
// QMenu would load and keep in memory for these three items.
class Tray : public QObject
{
    Q_OBJECT

public:
    explicit Tray(QObject *parent = nullptr);
    ~Tray() override;

    // False where the desktop offers no tray; then nothing is shown.
    bool available() const { return m_icon != nullptr; }
    // Whether the desktop offers a tray now, before one is made.
    static bool desktopHasTray();

    // Names the menu's items in a language, and shows the icon the first time; nothing happens
    // when the language is the one the menu is in.
    void setLanguage(const QString &lang);
    // The text of the connect item (it connects or disconnects, as the state is).
    void setConnectText(const QString &text);
    QString connectText() const { return m_connectText; }
    // Changes the tooltip only when its text changes.
    void setTooltip(const QString &text);
    // A short balloon message.
    void notify(const QString &title, const QString &text);
    void hide();

    QString tooltip() const { return m_tooltip; }
    QString language() const { return m_lang; }

signals:
    void openRequested();
    void toggleRequested();
    void quitRequested();

private:
    enum Item { Show, Connect, Separator, Quit, kItems };

    void buildMenu();
    void setItemText(Item item, const QString &text);

    // Destroyed in this order, the reverse of the declaration: the icon lets go of the menu,
    // which lets go of its items.
    std::unique_ptr<QPlatformMenuItem> m_items[kItems];
    QPointer<QPlatformMenu> m_menu;
    std::unique_ptr<QPlatformSystemTrayIcon> m_icon;
    bool m_shown = false;
    QString m_lang;
    QString m_tooltip;
    QString m_connectText;
};
