#include "ui/icon_font.h"

#include <QFontDatabase>
#include <QResource>
#include <QtDebug>

#include <algorithm>
#include <cstring>

namespace {

const QString kFontResource = QStringLiteral(":/fonts/MaterialIcons-Regular.ttf");

} // namespace

Icons::Icons(QObject *parent)
    : QObject(parent)
{}

QString Icons::family()
{
    static const QString name = [] {
        // Where the system has copies of the font too (Debian's TTF, WOFF and WOFF2), they are the
        // same family and the copy registered last is the one drawn. The system's are registered
        // when the database is first filled, so it is filled before ours is added: else FreeType
        // unpacks the WOFF2 copy (Brotli) at the first icon.
        (void)QFontDatabase::families();
        // Stored uncompressed (src/ui/CMakeLists.txt) and given to the font database where it
        // lies in the program: a font added from a file is read into memory, whole, for the run.
        const QResource resource(kFontResource);
        const int id = resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression
                           ? QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                                 reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size())))
                           : QFontDatabase::addApplicationFont(kFontResource);
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            qWarning("icons: the icon font could not be loaded");
            return QString();
        }
        return families.constFirst();
    }();
    return name;
}

char32_t Icons::codepoint(const QString &name)
{
    const QByteArray key = name.toLatin1();
    const auto *end = kEntries + kEntryCount;
    const auto *at = std::lower_bound(kEntries, end, key, [](const Entry &entry, const QByteArray &wanted) {
        return std::strcmp(kNameText + entry.nameOffset, wanted.constData()) < 0;
    });
    if (at == end || key != kNameText + at->nameOffset)
        return 0;
    return at->code;
}

bool Icons::has(const QString &name)
{
    return codepoint(name) != 0;
}

QString Icons::glyph(const QString &name)
{
    const char32_t code = codepoint(name);
    if (code == 0) {
        if (!name.isEmpty())
            qWarning("icons: no icon named %s", qPrintable(name));
        return QString();
    }
    return QString::fromUcs4(&code, 1);
}
