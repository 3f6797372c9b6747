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

// The cardinal plural categories of CLDR. A count text keeps its general ("other") form under its own
// key and the forms a language needs besides under "<key>_<category>", such as "days_left_one".
enum class PluralCategory { zero, one, two, few, many, other };

// The category of the whole number n in lang by the CLDR rules for integers; languages without a
// catalogue follow English.
PluralCategory pluralCategory(const QString &lang, qint64 n);

// The category's name as it ends a variant key ("zero", "one", ..., "other").
QString pluralCategoryName(PluralCategory category);

// The text of key for the number n: "<key>_<category of n>" in lang, else key in lang, else the same two
// in English (by English's category of n), else key itself. Placeholders are left for the caller to fill.
QString trCount(const QString &lang, const QString &key, qint64 n);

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
