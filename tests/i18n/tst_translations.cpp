// Checks the translation files compiled into the program: every language is present, holds exactly
// the English keys with non-empty single-line texts (plus the count forms it needs), keeps each text's
// placeholders and the names that must not be translated, and is what the lookup serves.
#include "i18n/catalogue.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <nlohmann/json.hpp>

namespace {

struct Translation
{
    QString error; // empty when the file was read
    QList<std::pair<QString, QString>> entries;
    QMap<QString, QString> texts;
};

Translation readTranslation(const QString &code)
{
    Translation result;
    QFile file(i18n::translationFile(code));
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("no translation file for \"%1\" in the resources").arg(code);
        return result;
    }
    const QByteArray bytes = file.readAll();
    // A repeated key would silently hide one of its texts, so the parse itself looks for them.
    QSet<QString> seen;
    QStringList repeated;
    nlohmann::ordered_json doc;
    try {
        doc = nlohmann::ordered_json::parse(
            bytes.begin(), bytes.end(),
            [&](int depth, nlohmann::ordered_json::parse_event_t event, nlohmann::ordered_json &parsed) {
                if (event == nlohmann::ordered_json::parse_event_t::key && depth == 1) {
                    const QString key = QString::fromStdString(parsed.get<std::string>());
                    if (seen.contains(key))
                        repeated.append(key);
                    seen.insert(key);
                }
                return true;
            });
    } catch (const nlohmann::ordered_json::exception &e) {
        result.error = QStringLiteral("%1: not valid JSON: %2").arg(code, QString::fromUtf8(e.what()));
        return result;
    }
    if (!doc.is_object()) {
        result.error = QStringLiteral("%1: not a JSON object").arg(code);
        return result;
    }
    if (!repeated.isEmpty()) {
        result.error = QStringLiteral("%1: keys given more than once: %2").arg(code, repeated.join(", "));
        return result;
    }
    for (const auto &[key, value] : doc.items()) {
        if (!value.is_string()) {
            result.error =
                QStringLiteral("%1: the value of %2 is not a text").arg(code, QString::fromStdString(key));
            return result;
        }
        const QString k = QString::fromStdString(key);
        const QString text = QString::fromStdString(value.get<std::string>());
        result.entries.append({k, text});
        result.texts.insert(k, text);
    }
    return result;
}

QStringList placeholders(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(\{[^{}]*\})"));
    QSet<QString> found;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured());
    QStringList sorted(found.begin(), found.end());
    sorted.sort();
    return sorted;
}

const QStringList kKnownPlaceholders = {"{n}",      "{limit}", "{price}", "{date}", "{email}", "{app}",
                                        "{amount}", "{note}",  "{days}",  "{plan}", "{value}", "{path}"};

const QString kEngineSource = QStringLiteral("https://github.com/SagerNet/sing-box");

// The placeholders that take the number a count text is chosen by.
const QStringList kCountPlaceholders = {"{n}", "{days}"};

// The key a count form such as "days_left_one" belongs to, when that is one of `bases`; else empty.
// The general ("other") form is the key itself, so it has no suffix.
QString variantBase(const QString &key, const QSet<QString> &bases)
{
    static const QRegularExpression suffix(QStringLiteral("^(.+)_(zero|one|two|few|many)$"));
    const QRegularExpressionMatch match = suffix.match(key);
    return match.hasMatch() && bases.contains(match.captured(1)) ? match.captured(1) : QString();
}

QSet<QString> baseKeys(const QMap<QString, QString> &texts)
{
    const QSet<QString> all(texts.keyBegin(), texts.keyEnd());
    QSet<QString> bases;
    for (const QString &key : all) {
        if (variantBase(key, all).isEmpty())
            bases.insert(key);
    }
    return bases;
}

// The numbers up to 1000, and a few millions, that take the form named by a variant key's suffix in code.
QList<qint64> numbersOf(const QString &code, const QString &categoryName)
{
    QList<qint64> numbers;
    for (qint64 n = 0; n <= 1000; ++n) {
        if (i18n::pluralCategoryName(i18n::pluralCategory(code, n)) == categoryName)
            numbers.append(n);
    }
    for (qint64 n : {1000000, 2000000, 1000001}) {
        if (i18n::pluralCategoryName(i18n::pluralCategory(code, n)) == categoryName)
            numbers.append(n);
    }
    return numbers;
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void englishIsComplete();
    void language_data();
    void language();
};

void TestTranslations::englishIsComplete()
{
    const Translation en = readTranslation(QStringLiteral("en"));
    QVERIFY2(en.error.isEmpty(), qPrintable(en.error));
    QCOMPARE(baseKeys(en.texts).size(), 241);
    QCOMPARE(en.entries.first().first, QStringLiteral("tab_home"));
    QCOMPARE(en.entries.last().first, QStringLiteral("backend_signout_confirm"));

    static const QRegularExpression keyShape(QStringLiteral("^[a-z0-9]+(_[a-z0-9]+)*$"));
    int errorKeys = 0;
    for (const auto &[key, text] : en.entries) {
        QVERIFY2(keyShape.match(key).hasMatch(), qPrintable(key));
        if (key.startsWith(QLatin1String("err_")))
            ++errorKeys;
        for (const QString &p : placeholders(text))
            QVERIFY2(kKnownPlaceholders.contains(p), qPrintable(key + ": " + p));
    }
    QCOMPARE(errorKeys, 34);
    for (const char *key :
         {"err_generic", "plan_month", "plan_quarter", "plan_year", "method_alipay", "method_wechat"})
        QVERIFY2(en.texts.contains(QLatin1String(key)), key);
    QCOMPARE(en.texts.value("about_text"), "Tarn VPN uses sing-box (GPL-3.0), " + kEngineSource);
    QCOMPARE(en.texts.value("err_needs_admin"),
             QStringLiteral("\"Whole PC\" mode needs administrator rights. Restart as administrator, or use "
                            "\"Proxy only\"."));
}

void TestTranslations::language_data()
{
    QTest::addColumn<QString>("code");
    for (const i18n::Language &language : i18n::languageNames())
        QTest::newRow(qPrintable(language.code)) << language.code;
}

void TestTranslations::language()
{
    QFETCH(QString, code);
    const Translation en = readTranslation(QStringLiteral("en"));
    QVERIFY2(en.error.isEmpty(), qPrintable(en.error));
    const Translation tx = readTranslation(code);
    QVERIFY2(tx.error.isEmpty(), qPrintable(tx.error));

    // Count forms are optional in every language; the other keys must all be there.
    const QSet<QString> enKeys = baseKeys(en.texts);
    QSet<QString> txKeys;
    for (auto it = tx.texts.keyBegin(); it != tx.texts.keyEnd(); ++it) {
        if (variantBase(*it, enKeys).isEmpty())
            txKeys.insert(*it);
    }
    QStringList missing = (enKeys - txKeys).values();
    QStringList extra = (txKeys - enKeys).values();
    missing.sort();
    extra.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(code + " lacks: " + missing.join(", ")));
    QVERIFY2(extra.isEmpty(), qPrintable(code + " has unknown keys: " + extra.join(", ")));

    static const QRegularExpression anyPlaceholder(QStringLiteral(R"(\{[^{}]*\})"));
    for (auto it = tx.texts.cbegin(); it != tx.texts.cend(); ++it) {
        const QString &key = it.key();
        const QString &text = it.value();
        const QString base = variantBase(key, enKeys);
        const QString &english = en.texts.value(base.isEmpty() ? key : base);
        const QString where = code + "/" + key + ": ";
        QVERIFY2(!text.trimmed().isEmpty(), qPrintable(where + "empty"));
        QVERIFY2(!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')),
                 qPrintable(where + "more than one line"));
        QStringList expected = placeholders(english);
        if (!base.isEmpty()) {
            // A count form must be one the language uses, and is what the lookup gives for its numbers.
            const QList<qint64> numbers = numbersOf(code, key.mid(base.size() + 1));
            QVERIFY2(!numbers.isEmpty(), qPrintable(where + "no number takes this form in " + code));
            QCOMPARE(i18n::trCount(code, base, numbers.first()), text);
            QCOMPARE(i18n::trCount(code, base, numbers.last()), text);
            // A form for one number alone may leave the number out, as Arabic writes "يومان" for 2 days.
            if (numbers.size() == 1 && placeholders(text) != expected) {
                for (const QString &count : kCountPlaceholders)
                    expected.removeOne(count);
            }
        }
        QVERIFY2(placeholders(text) == expected,
                 qPrintable(where + placeholders(text).join(' ') + " instead of " + expected.join(' ')));
        QVERIFY2(!QString(text).remove(anyPlaceholder).contains(QRegularExpression("[{}]")),
                 qPrintable(where + "stray brace in \"" + text + "\""));
        if (english.contains(QLatin1String("Tarn VPN")))
            QVERIFY2(text.contains(QLatin1String("Tarn VPN")), qPrintable(where + "product name changed"));
        else if (english.contains(QLatin1String("Tarn")))
            QVERIFY2(text.contains(QLatin1String("Tarn")), qPrintable(where + "product name changed"));

        // What the program shows must be this file's text.
        QCOMPARE(i18n::tr(code, key), text);
    }

    // Names and codes that stay as they are.
    QCOMPARE(tx.texts.value("plan_vip"), QStringLiteral("VIP"));
    QCOMPARE(tx.texts.value("conn_vpn"), QStringLiteral("VPN"));
    QCOMPARE(tx.texts.value("redeem_hint"), QStringLiteral("XXXX-XXXX-XXXX-XXXX"));
    QVERIFY2(tx.texts.value("about_text").contains(kEngineSource),
             qPrintable(code + ": engine source address"));
    if (code == QLatin1String("zh")) {
        QCOMPARE(tx.texts.value("method_alipay"), QStringLiteral("支付宝"));
        QCOMPARE(tx.texts.value("method_wechat"), QStringLiteral("微信支付"));
        QCOMPARE(tx.texts.value("pay_step3"), QStringLiteral("点击「添加备注」，填写 {note}。"));
    } else {
        QCOMPARE(tx.texts.value("method_alipay"), QStringLiteral("Alipay"));
        QCOMPARE(tx.texts.value("method_wechat"), QStringLiteral("WeChat Pay"));
        QVERIFY2(tx.texts.value("pay_step3").contains(QStringLiteral("(Add note / 添加备注)")),
                 qPrintable(code + ": pay_step3 lacks the bilingual hint"));
    }
}

QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
