#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

// The notification-area icon: its tooltip follows the connection, its menu opens the window,
// connects or disconnects, and quits. Absent where the desktop has no tray.
class Tray : public QObject
{
    Q_OBJECT

public:
    explicit Tray(QObject *parent = nullptr);
    ~Tray() override;

    // False where the desktop offers no tray; then nothing is shown.
    bool available() const { return m_icon != nullptr; }

    // Builds the menu in a language (a new menu replaces the old one, which is deleted); nothing
    // happens when the language is the one the menu was built in.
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
    QSystemTrayIcon *m_icon = nullptr;
    std::unique_ptr<QMenu> m_menu;
    QString m_lang;
    QString m_tooltip;
    QString m_connectText;
    QPointer<QAction> m_connectAction;
};
