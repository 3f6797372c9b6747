#include "ui/icon_font.h"

#include <QFile>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QtDebug>

namespace {

const QString kFontResource = QStringLiteral(":/fonts/MaterialIcons-Regular.ttf");
// The names and code points the font's package lists, as "name": hex lines.
const QString kCodepointResource = QStringLiteral(":/fonts/material-icons-codepoints.scss");

} // namespace

Icons::Icons(QObject *parent)
    : QObject(parent)
{}

QString Icons::family()
{
    static const QString name = [] {
        const int id = QFontDatabase::addApplicationFont(kFontResource);
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            qWarning("icons: the icon font could not be loaded");
            return QString();
        }
        return families.constFirst();
    }();
    return name;
}

const QHash<QString, char32_t> &Icons::codepoints()
{
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> result;
        QFile file(kCodepointResource);
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning("icons: the icon names could not be read");
            return result;
        }
        static const QRegularExpression entry(QStringLiteral(R"re("([a-z0-9_]+)":\s*([0-9a-f]+))re"));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = entry.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            bool ok = false;
            const uint code = match.captured(2).toUInt(&ok, 16);
            if (ok)
                result.insert(match.captured(1), char32_t(code));
        }
        return result;
    }();
    return table;
}

bool Icons::has(const QString &name)
{
    return codepoints().contains(name);
}

QString Icons::glyph(const QString &name)
{
    const auto it = codepoints().constFind(name);
    if (it == codepoints().cend()) {
        if (!name.isEmpty())
            qWarning("icons: no icon named %s", qPrintable(name));
        return QString();
    }
    const char32_t code = it.value();
    return QString::fromUcs4(&code, 1);
}
