// The catalogue as QML reads it: qsTrId("key") gives the text in the current language and
// qsTrId("key", n) the form for the number n; texts of Qt's own components are left alone.
#include "ui/catalogue_translator.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QTest>

class TestCatalogueTranslator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_engine.installExtensions(QJSEngine::TranslationExtension);
        QVERIFY(QCoreApplication::installTranslator(&m_translator));
    }

    void qsTrId_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no number") << "en"
                                   << R"(qsTrId("redeem_ok"))"
                                   << "Added {days} days of {plan}.";
        QTest::newRow("one") << "en"
                             << R"(qsTrId("redeem_ok", 1))"
                             << "Added {days} day of {plan}.";
        QTest::newRow("many") << "en"
                              << R"(qsTrId("redeem_ok", 30))"
                              << "Added {days} days of {plan}.";
        QTest::newRow("zero is a number") << "fr"
                                          << R"(qsTrId("redeem_ok", 0))"
                                          << "{days} jour de {plan} ajouté.";
        QTest::newRow("Russian few") << "ru"
                                     << R"(qsTrId("redeem_ok", 3))"
                                     << "Код активирован: {plan} на {days} дня.";
        QTest::newRow("Arabic dual") << "ar"
                                     << R"(qsTrId("redeem_ok", 2))"
                                     << "تمت إضافة يومين من {plan}.";
        QTest::newRow("key without forms") << "en"
                                           << R"(qsTrId("btn_connect", 1))"
                                           << "Connect";
        QTest::newRow("language switched") << "zh"
                                           << R"(qsTrId("redeem_ok", 1))"
                                           << "兑换成功：{plan} {days} 天。";
    }
    void qsTrId()
    {
        QFETCH(QString, lang);
        QFETCH(QString, call);
        QFETCH(QString, expected);
        m_lang = lang;
        const QJSValue result = m_engine.evaluate(call);
        QVERIFY2(!result.isError(), qPrintable(result.toString()));
        QCOMPARE(result.toString(), expected);
    }

    void qtTextsUntouched()
    {
        m_lang = QStringLiteral("en");
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "redeem_ok", nullptr, 1),
                 QStringLiteral("redeem_ok"));
    }

private:
    QString m_lang = QStringLiteral("en");
    CatalogueTranslator m_translator{[this] { return m_lang; }};
    QJSEngine m_engine;
};

QTEST_GUILESS_MAIN(TestCatalogueTranslator)
#include "tst_catalogue_translator.moc"
