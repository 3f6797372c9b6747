#include "i18n/catalogue.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMutex>
#include <QRegularExpression>
#include <QtDebug>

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
    static const QRegularExpression separators(QStringLiteral("[_-]"));
    const QString language = systemLocaleName.section(separators, 0, 0).toLower();
    if (isSupported(language))
        return language;
    return kEnglish;
}

QString translationFile(const QString &code)
{
    return QStringLiteral(":/i18n/translations/%1.json").arg(code);
}

} // namespace i18n
