#include "app/tray.h"

#include "i18n/catalogue.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {
const QString kTrayIcon = QStringLiteral(":/assets/tray.ico");
const QString kProduct = QStringLiteral("Tarn VPN");
} // namespace

Tray::Tray(QObject *parent)
    : QObject(parent)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_icon = new QSystemTrayIcon(QIcon(kTrayIcon), this);
    m_tooltip = kProduct;
    m_icon->setToolTip(m_tooltip);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            emit openRequested();
    });
}

Tray::~Tray() = default;

void Tray::setLanguage(const QString &lang)
{
    if (!m_icon || lang == m_lang)
        return;
    m_lang = lang;
    auto menu = std::make_unique<QMenu>();
    menu->addAction(i18n::tr(lang, QStringLiteral("tray_show")), this, &Tray::openRequested);
    // The caller names the connect item in the new language right after.
    m_connectAction = menu->addAction(m_connectText, this, &Tray::toggleRequested);
    menu->addSeparator();
    menu->addAction(i18n::tr(lang, QStringLiteral("tray_quit")), this, &Tray::quitRequested);
    m_icon->setContextMenu(menu.get());
    // The icon does not own its menu: the old one goes once the new one is in place.
    m_menu = std::move(menu);
    m_icon->show();
}

void Tray::setConnectText(const QString &text)
{
    m_connectText = text;
    if (m_connectAction)
        m_connectAction->setText(text);
}

void Tray::setTooltip(const QString &text)
{
    if (!m_icon || text == m_tooltip)
        return;
    m_tooltip = text;
    m_icon->setToolTip(text);
}

void Tray::notify(const QString &title, const QString &text)
{
    if (m_icon && m_icon->isVisible())
        m_icon->showMessage(title, text, QSystemTrayIcon::Information);
}

void Tray::hide()
{
    if (m_icon)
        m_icon->hide();
}
