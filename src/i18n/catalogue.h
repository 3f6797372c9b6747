#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// The interface texts in every supported language, compiled into the program and read once.
// Lookups never fail: a missing text falls back to English, then to the key itself.
namespace i18n {

struct Language
{
    QString code;
    QString name; // as offered in the language pickers, in the language itself
};

// Every supported language, in the order the pickers show them.
const QList<Language> &languageNames();

// True exactly for the codes of languageNames(); the comparison is case-sensitive.
bool isSupported(const QString &code);

// Whether the interface is laid out right to left in this language.
bool isRightToLeft(const QString &lang);

// The text of key in lang; else the English text; else key itself.
QString tr(const QString &lang, const QString &key);

// The message for an error code (without its "err_" prefix); unknown codes get the generic message.
// A code may carry one value after a colon ("core_outdated:1.12.0"), which fills "{value}".
QString trError(const QString &lang, const QString &code);

// The language to show: the stored preference when it is a supported code, else the language part
// of the system locale name (such as "zh_CN" or "pt-BR") when supported, else English.
QString resolveLanguage(const QString &storedPreference, const QString &systemLocaleName);

// The resource holding the texts of one language (a flat JSON object, key to text).
QString translationFile(const QString &code);

// The texts of one translation file; entries that are not texts are left out, and a file that is
// not such an object gives none. Each problem is logged with the language code.
QHash<QString, QString> readTranslations(const QByteArray &json, const QString &code);

} // namespace i18n
