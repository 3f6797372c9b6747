#pragma once

#include <QSettings>

// The preferences file (INI, as Qt writes it) read and written as plain values only: texts and
// lists of texts. Qt's own INI reader turns a value written `@Variant(…)` into whatever its
// serialized bytes claim to be, and a file of a few bytes can claim gigabytes; this reader never
// decodes one. Such a value (and `@ByteArray(…)`, `@Rect(…)`, …) is kept as its raw text, which no
// typed reader of the preferences takes, and written back as it was.
namespace plain_ini {

// Registered once: QSettings with this format reads and writes through the functions below. The
// user's own file keeps the name it has with the native format (`.conf`).
QSettings::Format format();

// A value of the file kept as it stands (one Qt's reader would decode).
struct RawValue
{
    QString text;
    bool operator==(const RawValue &other) const { return text == other.text; }
};

bool read(QIODevice &device, QSettings::SettingsMap &map);
bool write(QIODevice &device, const QSettings::SettingsMap &map);

} // namespace plain_ini

Q_DECLARE_METATYPE(plain_ini::RawValue)
