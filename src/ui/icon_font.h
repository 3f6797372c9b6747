#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <cstdint>

// The Material icon font bundled with the program: its family name and the character of each icon
// name. The font has one (filled) style; a few outlined forms exist as names of their own
// ("person_outline"), and the screens pick those where the font offers them.
class Icons : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString family READ family CONSTANT)

public:
    explicit Icons(QObject *parent = nullptr);

    // Loads the font into the application once; the family name, empty when it could not load.
    static QString family();

    // The character that draws the icon, or an empty text for a name the font does not have.
    Q_INVOKABLE static QString glyph(const QString &name);
    static bool has(const QString &name);

    // The character of an icon name, 0 for a name the font does not have.
    static char32_t codepoint(const QString &name);

    // The font's names in sorted order, with their characters (generated at build time).
    struct Entry
    {
        std::uint32_t nameOffset; // into kNameText
        char32_t code;
    };
    static const char *const kNameText;
    static const Entry kEntries[];
    static const std::size_t kEntryCount;
};
