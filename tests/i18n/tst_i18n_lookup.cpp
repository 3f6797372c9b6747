#include "i18n/catalogue.h"

#include <QTest>

#include <limits>

class TestI18nLookup : public QObject
{
    Q_OBJECT

private slots:
    void languages();
    void resolveLanguage_data();
    void resolveLanguage();
    void tr_data();
    void tr();
    void trError_data();
    void trError();
    void trErrorFollowsTheLanguage();
    void pluralCategory_data();
    void pluralCategory();
    void trCount_data();
    void trCount();
};

void TestI18nLookup::languages()
{
    const QList<std::pair<QString, QString>> expected = {
        {"en", "English"}, {"zh", "中文"},    {"fr", "Français"}, {"es", "Español"}, {"pt", "Português"},
        {"ar", "العربية"}, {"ru", "Русский"}, {"ko", "한국어"},   {"ja", "日本語"},  {"vi", "Tiếng Việt"},
    };
    const auto &languages = i18n::languageNames();
    QCOMPARE(languages.size(), expected.size());
    for (qsizetype i = 0; i < languages.size(); ++i) {
        QCOMPARE(languages[i].code, expected[i].first);
        QCOMPARE(languages[i].name, expected[i].second);
        QVERIFY(i18n::isSupported(languages[i].code));
        QCOMPARE(i18n::isRightToLeft(languages[i].code), languages[i].code == QLatin1String("ar"));
    }
    for (const char *code : {"", "EN", "Zh", "de", "en_US", "zh-CN", " en"})
        QVERIFY2(!i18n::isSupported(QString::fromLatin1(code)), code);
}

void TestI18nLookup::resolveLanguage_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");

    QTest::newRow("stored code wins") << "ja"
                                      << "fr_FR"
                                      << "ja";
    QTest::newRow("stored de unsupported") << "de"
                                           << "fr_FR"
                                           << "fr";
    QTest::newRow("stored ZH is case-sensitive") << "ZH"
                                                 << "en_US"
                                                 << "en";
    QTest::newRow("stored ZH, system ja") << "ZH"
                                          << "ja_JP"
                                          << "ja";
    QTest::newRow("stored with blank") << " zh"
                                       << "ru_RU"
                                       << "ru";
    QTest::newRow("pt_BR") << QString() << "pt_BR"
                           << "pt";
    QTest::newRow("zh-Hans-CN") << QString() << "zh-Hans-CN"
                                << "zh";
    QTest::newRow("fr without separator") << QString() << "fr"
                                          << "fr";
    QTest::newRow("sr_Latn_RS") << QString() << "sr_Latn_RS"
                                << "en";
    QTest::newRow("locale case folded") << QString() << "ZH_cn"
                                        << "zh";
    QTest::newRow("empty stored text") << ""
                                       << "ar_EG"
                                       << "ar";
    QTest::newRow("C locale") << QString() << "C"
                              << "en";
    QTest::newRow("nothing known") << QString() << QString() << "en";
    QTest::newRow("leading separator") << QString() << "_zh"
                                       << "en";
}

void TestI18nLookup::resolveLanguage()
{
    QFETCH(QString, stored);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    QCOMPARE(i18n::resolveLanguage(stored, locale), expected);
}

void TestI18nLookup::tr_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("english") << "en"
                             << "btn_connect"
                             << "Connect";
    QTest::newRow("typography kept") << "en"
                                     << "status_connecting"
                                     << "Connecting…";
    QTest::newRow("placeholders left for the screen") << "en"
                                                      << "devices_title"
                                                      << "Signed-in devices ({n}/{limit})";
    QTest::newRow("about") << "en"
                           << "about_text"
                           << "Tarn VPN uses sing-box (GPL-3.0), https://github.com/SagerNet/sing-box";
    QTest::newRow("unknown language falls back to English") << "de"
                                                            << "btn_connect"
                                                            << "Connect";
    QTest::newRow("empty language falls back to English") << ""
                                                          << "btn_connect"
                                                          << "Connect";
    QTest::newRow("language code is case-sensitive") << "EN"
                                                     << "btn_disconnect"
                                                     << "Disconnect";
    QTest::newRow("unknown key in English") << "en"
                                            << "no_such_key"
                                            << "no_such_key";
    QTest::newRow("unknown key in Chinese") << "zh"
                                            << "no_such_key"
                                            << "no_such_key";
    QTest::newRow("unknown key in Arabic") << "ar"
                                           << "no_such_key"
                                           << "no_such_key";
    QTest::newRow("unknown key and language") << "xx"
                                              << "no_such_key"
                                              << "no_such_key";
    QTest::newRow("empty key") << "en"
                               << ""
                               << "";
}

void TestI18nLookup::tr()
{
    QFETCH(QString, lang);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(i18n::tr(lang, key), expected);
}

void TestI18nLookup::trError_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");

    QTest::newRow("known code") << "en"
                                << "subscription_expired"
                                << "Your plan has expired.";
    QTest::newRow("client code") << "en"
                                 << "core_missing"
                                 << "sing-box.exe is missing next to the app. Reinstall Tarn VPN.";
    QTest::newRow("unknown code") << "en"
                                  << "disk_on_fire"
                                  << "Something went wrong.";
    QTest::newRow("generic through its own key") << "en"
                                                 << "generic"
                                                 << "Something went wrong.";
    QTest::newRow("empty code") << "en"
                                << ""
                                << "Something went wrong.";
    QTest::newRow("prefix given twice") << "en"
                                        << "err_network"
                                        << "Something went wrong.";
    QTest::newRow("unknown language") << "de"
                                      << "wrong_password"
                                      << "Wrong password.";
    QTest::newRow("unknown language, unknown code") << "de"
                                                    << "disk_on_fire"
                                                    << "Something went wrong.";
}

void TestI18nLookup::trError()
{
    QFETCH(QString, lang);
    QFETCH(QString, code);
    QFETCH(QString, expected);
    QCOMPARE(i18n::trError(lang, code), expected);
}

// Messages come in the asked language, whatever that language's texts are.
void TestI18nLookup::trErrorFollowsTheLanguage()
{
    for (const i18n::Language &language : i18n::languageNames()) {
        const QString &lang = language.code;
        QCOMPARE(i18n::trError(lang, "network"), i18n::tr(lang, "err_network"));
        QCOMPARE(i18n::trError(lang, "disk_on_fire"), i18n::tr(lang, "err_generic"));
        QCOMPARE(i18n::trError(lang, ""), i18n::tr(lang, "err_generic"));
    }
}

void TestI18nLookup::pluralCategory_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("categories"); // of the numbers below, in this order
    //      0     1     2     3     5     11    12    21    22    25    100   101   102   111   10^6
    QTest::newRow("en")
        << "en"
        << "other one   other other other other other other other other other other other other other";
    QTest::newRow("es")
        << "es"
        << "other one   other other other other other other other other other other other other many";
    QTest::newRow("fr")
        << "fr"
        << "one   one   other other other other other other other other other other other other many";
    QTest::newRow("pt")
        << "pt"
        << "one   one   other other other other other other other other other other other other many";
    QTest::newRow("ru")
        << "ru"
        << "many  one   few   few   many  many  many  one   few   many  many  one   few   many  many";
    QTest::newRow("ar")
        << "ar"
        << "zero  one   two   few   few   many  many  many  many  many  other other other many  other";
    for (const char *lang : {"zh", "ja", "ko", "vi"})
        QTest::newRow(lang) << lang << QStringLiteral("other ").repeated(15);
    QTest::newRow("unknown language follows English")
        << "de"
        << "other one   other other other other other other other other other other other other other";
}

void TestI18nLookup::pluralCategory()
{
    QFETCH(QString, lang);
    QFETCH(QString, categories);
    static const QList<qint64> numbers = {0, 1, 2, 3, 5, 11, 12, 21, 22, 25, 100, 101, 102, 111, 1000000};
    const QStringList expected = categories.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QCOMPARE(expected.size(), numbers.size());
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        QCOMPARE(i18n::pluralCategoryName(i18n::pluralCategory(lang, numbers[i])), expected[i]);
        // A sign does not change the form.
        QCOMPARE(i18n::pluralCategory(lang, -numbers[i]), i18n::pluralCategory(lang, numbers[i]));
    }
    QCOMPARE(i18n::pluralCategory(lang, std::numeric_limits<qint64>::min()),
             i18n::pluralCategory(lang, 8)); // ends in ...808: no overflow, the same rule
}

void TestI18nLookup::trCount_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("key");
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("expected");

    QTest::newRow("English one") << "en"
                                 << "days_left" << qint64(1) << "{n} day left";
    QTest::newRow("English zero is plural") << "en"
                                            << "days_left" << qint64(0) << "{n} days left";
    QTest::newRow("English other") << "en"
                                   << "redeem_ok" << qint64(30) << "Added {days} days of {plan}.";
    QTest::newRow("French zero is singular") << "fr"
                                             << "days_left" << qint64(0) << "{n} jour restant";
    QTest::newRow("Russian 21") << "ru"
                                << "days_left" << qint64(21) << "Остался {n} день";
    QTest::newRow("Russian 22") << "ru"
                                << "days_left" << qint64(22) << "Осталось {n} дня";
    QTest::newRow("Russian 11: no many form, the general one")
        << "ru"
        << "days_left" << qint64(11) << "Осталось {n} дней";
    QTest::newRow("Arabic dual") << "ar"
                                 << "days_left" << qint64(2) << "يتبقّى يومان";
    QTest::newRow("Arabic 100 takes the general form") << "ar"
                                                       << "days_left" << qint64(100) << "يتبقّى {n} يوم";
    QTest::newRow("form missing: the language's general text, not English")
        << "zh"
        << "days_left" << qint64(1) << "剩余 {n} 天";
    QTest::newRow("Arabic without a zero form of redeem_ok")
        << "ar"
        << "redeem_ok" << qint64(0) << "تمت إضافة {days} يوم من {plan}.";
    QTest::newRow("unknown language: the English form") << "de"
                                                        << "days_left" << qint64(1) << "{n} day left";
    QTest::newRow("unknown language counts as English") << "xx"
                                                        << "days_left" << qint64(0) << "{n} days left";
    QTest::newRow("key without forms") << "en"
                                       << "status_reconnecting" << qint64(1) << "Reconnecting… (attempt {n})";
    QTest::newRow("unknown key") << "ru"
                                 << "no_such_key" << qint64(1) << "no_such_key";
}

void TestI18nLookup::trCount()
{
    QFETCH(QString, lang);
    QFETCH(QString, key);
    QFETCH(qint64, n);
    QFETCH(QString, expected);
    QCOMPARE(i18n::trCount(lang, key, n), expected);
}

QTEST_GUILESS_MAIN(TestI18nLookup)
#include "tst_i18n_lookup.moc"
