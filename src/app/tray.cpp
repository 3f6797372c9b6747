#include "app/tray.h"

#include "app/program_icon.h"
#include "i18n/catalogue.h"

#include <QGuiApplication>
#include <QIcon>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformmenu.h>
#include <qpa/qplatformsystemtrayicon.h>
#include <qpa/qplatformtheme.h>

namespace {
const QString kProduct = QStringLiteral("Tarn VPN");
// As long as a balloon stays when the caller names no time.
constexpr int kMessageMs = 10000;

// The platform's icon where its desktop has a tray, else none.
std::unique_ptr<QPlatformSystemTrayIcon> platformIcon()
{
    const QPlatformTheme *theme = QGuiApplicationPrivate::platformTheme();
    std::unique_ptr<QPlatformSystemTrayIcon> icon(theme ? theme->createPlatformSystemTrayIcon() : nullptr);
    if (!icon || !icon->isSystemTrayAvailable())
        return nullptr;
    return icon;
}
} // namespace

bool Tray::desktopHasTray()
{
    return platformIcon() != nullptr;
}

Tray::Tray(QObject *parent)
    : QObject(parent)
{
    std::unique_ptr<QPlatformSystemTrayIcon> icon = platformIcon();
    if (!icon)
        return;
    m_icon = std::move(icon);
    m_icon->updateIcon(programIcon());
    m_tooltip = kProduct;
    m_icon->updateToolTip(m_tooltip);
    connect(m_icon.get(), &QPlatformSystemTrayIcon::activated, this,
            [this](QPlatformSystemTrayIcon::ActivationReason reason) {
                if (reason == QPlatformSystemTrayIcon::Trigger ||
                    reason == QPlatformSystemTrayIcon::DoubleClick)
                    emit openRequested();
            });
}

Tray::~Tray()
{
    hide();
    m_icon.reset();
    delete m_menu.data();
}

void Tray::buildMenu()
{
    m_menu = m_icon->createMenu();
    if (!m_menu)
        return;
    const auto signalOf = [this](Item item) -> void (Tray::*)() {
        switch (item) {
        case Show:
            return &Tray::openRequested;
        case Connect:
            return &Tray::toggleRequested;
        case Quit:
            return &Tray::quitRequested;
        default:
            return nullptr;
        }
    };
    for (int i = 0; i < kItems; ++i) {
        const auto item = static_cast<Item>(i);
        m_items[i].reset(m_menu->createMenuItem());
        if (!m_items[i])
            continue;
        m_items[i]->setIsSeparator(item == Separator);
        if (const auto signal = signalOf(item))
            connect(m_items[i].get(), &QPlatformMenuItem::activated, this, signal);
        m_menu->insertMenuItem(m_items[i].get(), nullptr);
    }
}

void Tray::setItemText(Item item, const QString &text)
{
    if (!m_menu || !m_items[item])
        return;
    m_items[item]->setText(text);
    m_menu->syncMenuItem(m_items[item].get());
}

void Tray::setLanguage(const QString &lang)
{
    if (!m_icon || lang == m_lang)
        return;
    m_lang = lang;
    const bool first = !m_shown && !m_menu;
    if (first)
        buildMenu();
    setItemText(Show, i18n::tr(lang, QStringLiteral("tray_show")));
    // The caller names the connect item in the new language right after.
    setItemText(Connect, m_connectText);
    setItemText(Quit, i18n::tr(lang, QStringLiteral("tray_quit")));
    if (first) {
        m_icon->init();
        if (m_menu)
            m_icon->updateMenu(m_menu);
        m_shown = true;
    }
}

void Tray::setConnectText(const QString &text)
{
    m_connectText = text;
    setItemText(Connect, text);
}

void Tray::setTooltip(const QString &text)
{
    if (!m_icon || text == m_tooltip)
        return;
    m_tooltip = text;
    m_icon->updateToolTip(text);
}

void Tray::notify(const QString &title, const QString &text)
{
    if (m_icon && m_shown)
        m_icon->showMessage(title, text, QIcon(), QPlatformSystemTrayIcon::Information, kMessageMs);
}

void Tray::hide()
{
    if (!m_icon || !m_shown)
        return;
    m_icon->cleanup();
    m_shown = false;
}
