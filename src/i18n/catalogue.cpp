#include "i18n/catalogue.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMutex>
#include <QtDebug>

#include <algorithm>
#include <map>
#include <optional>

namespace i18n {
namespace {

const QString kEnglish = QStringLiteral("en");

using TextMap = QHash<QString, QString>;

TextMap loadLanguage(const QString &code)
{
    QFile file(translationFile(code));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("i18n: no texts for language %s; falling back to English", qPrintable(code));
        return {};
    }
    return readTranslations(file.readAll(), code);
}

// A language's texts are read when first asked for (most runs need one or two of the ten) and
// kept unchanged afterwards; the entries never move, so the pointers handed out stay valid.
const TextMap *mapFor(const QString &lang)
{
    static QMutex guard;
    static std::map<QString, std::optional<TextMap>> maps;
    const QMutexLocker lock(&guard);
    auto it = maps.find(lang);
    if (it == maps.end()) {
        if (!isSupported(lang))
            return nullptr;
        TextMap texts = loadLanguage(lang);
        it = maps.emplace(lang, texts.isEmpty() ? std::nullopt : std::optional<TextMap>(std::move(texts)))
                 .first;
    }
    return it->second ? &*it->second : nullptr;
}

bool holds(const TextMap *texts, const QString &key)
{
    return texts && texts->contains(key);
}

// The text of key for a number of the given category in one language's texts, if it has either.
std::optional<QString> countText(const TextMap *texts, const QString &key, PluralCategory category)
{
    if (!texts)
        return std::nullopt;
    // The general form is the key itself, so "other" needs no variant of its own.
    if (category != PluralCategory::other) {
        if (auto it = texts->constFind(key + QLatin1Char('_') + pluralCategoryName(category));
            it != texts->constEnd())
            return *it;
    }
    if (auto it = texts->constFind(key); it != texts->constEnd())
        return *it;
    return std::nullopt;
}

} // namespace

QHash<QString, QString> readTranslations(const QByteArray &json, const QString &code)
{
    TextMap texts;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qWarning("i18n: texts for language %s are unreadable (%s); falling back to English", qPrintable(code),
                 qPrintable(error.errorString()));
        return texts;
    }
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString())
            texts.insert(it.key(), it.value().toString());
        else
            qWarning("i18n: text %s of language %s is not a string", qPrintable(it.key()), qPrintable(code));
    }
    return texts;
}

const QList<Language> &languageNames()
{
    static const QList<Language> languages = {
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("zh"), QStringLiteral("中文")},
        {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("pt"), QStringLiteral("Português")},
        {QStringLiteral("ar"), QStringLiteral("العربية")},
        {QStringLiteral("ru"), QStringLiteral("Русский")},
        {QStringLiteral("ko"), QStringLiteral("한국어")},
        {QStringLiteral("ja"), QStringLiteral("日本語")},
        {QStringLiteral("vi"), QStringLiteral("Tiếng Việt")},
    };
    return languages;
}

bool isSupported(const QString &code)
{
    for (const Language &language : languageNames()) {
        if (language.code == code)
            return true;
    }
    return false;
}

bool isRightToLeft(const QString &lang)
{
    return lang == QLatin1String("ar");
}

QString tr(const QString &lang, const QString &key)
{
    if (const TextMap *texts = mapFor(lang); holds(texts, key))
        return texts->value(key);
    if (const TextMap *english = mapFor(kEnglish); holds(english, key))
        return english->value(key);
    return key;
}

PluralCategory pluralCategory(const QString &lang, qint64 n)
{
    // The rules look at the absolute value; unsigned arithmetic keeps the most negative number defined.
    const quint64 i = n < 0 ? 0 - quint64(n) : quint64(n);
    const quint64 mod10 = i % 10;
    const quint64 mod100 = i % 100;
    if (lang == QLatin1String("zh") || lang == QLatin1String("ja") || lang == QLatin1String("ko") ||
        lang == QLatin1String("vi"))
        return PluralCategory::other;
    // In French, Portuguese and Spanish whole millions take "de": "1 000 000 de jours".
    if (lang == QLatin1String("fr") || lang == QLatin1String("pt")) {
        if (i <= 1)
            return PluralCategory::one;
        return i % 1000000 == 0 ? PluralCategory::many : PluralCategory::other;
    }
    if (lang == QLatin1String("es")) {
        if (i == 1)
            return PluralCategory::one;
        return i != 0 && i % 1000000 == 0 ? PluralCategory::many : PluralCategory::other;
    }
    if (lang == QLatin1String("ru")) {
        if (mod10 == 1 && mod100 != 11)
            return PluralCategory::one;
        if (mod10 >= 2 && mod10 <= 4 && (mod100 < 12 || mod100 > 14))
            return PluralCategory::few;
        return PluralCategory::many;
    }
    if (lang == QLatin1String("ar")) {
        if (i == 0)
            return PluralCategory::zero;
        if (i == 1)
            return PluralCategory::one;
        if (i == 2)
            return PluralCategory::two;
        if (mod100 >= 3 && mod100 <= 10)
            return PluralCategory::few;
        if (mod100 >= 11)
            return PluralCategory::many;
        return PluralCategory::other;
    }
    return i == 1 ? PluralCategory::one : PluralCategory::other;
}

QString pluralCategoryName(PluralCategory category)
{
    switch (category) {
    case PluralCategory::zero:
        return QStringLiteral("zero");
    case PluralCategory::one:
        return QStringLiteral("one");
    case PluralCategory::two:
        return QStringLiteral("two");
    case PluralCategory::few:
        return QStringLiteral("few");
    case PluralCategory::many:
        return QStringLiteral("many");
    case PluralCategory::other:
        break;
    }
    return QStringLiteral("other");
}

QString trCount(const QString &lang, const QString &key, qint64 n)
{
    if (auto text = countText(mapFor(lang), key, pluralCategory(lang, n)))
        return *text;
    if (auto text = countText(mapFor(kEnglish), key, pluralCategory(kEnglish, n)))
        return *text;
    return key;
}

QString trError(const QString &lang, const QString &code)
{
    const qsizetype colon = code.indexOf(QLatin1Char(':'));
    const QString key = QStringLiteral("err_") + (colon < 0 ? code : code.left(colon));
    if (holds(mapFor(lang), key) || holds(mapFor(kEnglish), key)) {
        QString text = tr(lang, key);
        if (colon >= 0)
            text.replace(QLatin1String("{value}"), code.mid(colon + 1));
        return text;
    }
    return tr(lang, QStringLiteral("err_generic"));
}

QString resolveLanguage(const QString &storedPreference, const QString &systemLocaleName)
{
    if (isSupported(storedPreference))
        return storedPreference;
    // Locale names come as "zh_CN", "pt-BR" or "zh-Hans-CN"; only the language part matters.
    const auto separator = std::find_if(systemLocaleName.cbegin(), systemLocaleName.cend(),
                                        [](QChar c) { return c == u'_' || c == u'-'; });
    const QString language = QStringView(systemLocaleName.cbegin(), separator).toString().toLower();
    if (isSupported(language))
        return language;
    return kEnglish;
}

QString translationFile(const QString &code)
{
    return QStringLiteral(":/i18n/translations/%1.json").arg(code);
}

} // namespace i18n
