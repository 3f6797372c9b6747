// The icon names compiled in from the font's list: in the order the lookup needs, each found with
// its character, and nothing found for a name the font lacks (a prefix of a name among them).
#include "ui/icon_font.h"

#include <QTest>

#include <cstring>

class TestIconNames : public QObject
{
    Q_OBJECT

private slots:
    void tableIsSortedAndWhole();
    void lookup_data();
    void lookup();
};

void TestIconNames::tableIsSortedAndWhole()
{
    // The font's list has a little over two thousand names.
    QVERIFY(Icons::kEntryCount > 2000);
    for (std::size_t i = 0; i < Icons::kEntryCount; ++i) {
        const char *name = Icons::kNameText + Icons::kEntries[i].nameOffset;
        if (i > 0)
            QVERIFY2(std::strcmp(Icons::kNameText + Icons::kEntries[i - 1].nameOffset, name) < 0, name);
        QCOMPARE(Icons::codepoint(QString::fromLatin1(name)), Icons::kEntries[i].code);
    }
}

void TestIconNames::lookup_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<uint>("code");
    QTest::newRow("first") << "10k" << 0xe951u;
    QTest::newRow("tune") << "tune" << 0xe429u;
    QTest::newRow("an outlined form") << "person_outline" << 0xe7ffu;
    QTest::newRow("a prefix of a name") << "tun" << 0u;
    QTest::newRow("unknown") << "no_such_icon" << 0u;
    QTest::newRow("empty") << "" << 0u;
    QTest::newRow("not Latin-1") << QStringLiteral("tun\u00e9") << 0u;
}

void TestIconNames::lookup()
{
    QFETCH(QString, name);
    QFETCH(uint, code);
    QCOMPARE(uint(Icons::codepoint(name)), code);
    QCOMPARE(Icons::has(name), code != 0);
}

QTEST_GUILESS_MAIN(TestIconNames)
#include "tst_icon_names.moc"
