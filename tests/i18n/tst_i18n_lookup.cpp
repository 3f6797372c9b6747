#include "i18n/catalogue.h"

#include <QTest>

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

QTEST_GUILESS_MAIN(TestI18nLookup)
#include "tst_i18n_lookup.moc"
