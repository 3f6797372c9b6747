// What Windows commands print is text in the console's code page: read in the page it was written
// in, it comes back exact; a value that did not survive (bytes that are no text there, or the "?"
// Windows writes for a character the page lacks) is never taken over, so it is never written back.
#include "common/run_task.h"
#include "windows/command_output.h"
#include "windows/system_proxy_detail.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace system_proxy_detail;

namespace {

// A `reg query` listing of the key with one ProxyOverride line whose data is `data`, already in
// the output's code page.
QByteArray listing(const QByteArray &data)
{
    return "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\r\n"
           "    ProxyEnable    REG_DWORD    0x1\r\n"
           "    ProxyOverride    REG_SZ    " +
           data + "\r\n\r\n";
}

} // namespace

class TestCommandOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("APPDATA", m_home.path().toLocal8Bit());
    }

    void decodesInItsCodePage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<unsigned>("codePage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("faithful");
        // "*.müller.de": 0x81 in the US console page, 0xFC in the Western ANSI page.
        QTest::newRow("437") << QByteArray("*.m\x81ller.de") << 437u << QStringLiteral("*.müller.de") << true;
        QTest::newRow("1252") << QByteArray("*.m\xFCller.de") << 1252u << QStringLiteral("*.müller.de")
                              << true;
        QTest::newRow("936") << QByteArray("*.\xD6\xD0\xCE\xC4.cn") << 936u << QStringLiteral("*.中文.cn")
                             << true;
        QTest::newRow("65001") << QByteArray("*.\xE4\xB8\xAD\xE6\x96\x87.cn") << 65001u
                               << QStringLiteral("*.中文.cn") << true;
        // Read in another page the same bytes are another text, and nothing says so.
        QTest::newRow("1252 read as 437")
            << QByteArray("*.m\xFCller.de") << 437u << QStringLiteral("*.m\u207Fller.de") << true;
        QTest::newRow("936 cut in a character")
            << QByteArray("a\xD6") << 936u << QStringLiteral("a\uFFFD") << false;
        QTest::newRow("not UTF-8") << QByteArray("a\xFC") << 65001u << QStringLiteral("a\uFFFD") << false;
    }

    void decodesInItsCodePage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(unsigned, codePage);
        QFETCH(QString, text);
        QFETCH(bool, faithful);
        const command_output::Decoded decoded = command_output::decode(bytes, codePage);
        QCOMPARE(decoded.text, text);
        QCOMPARE(decoded.faithful, faithful);
    }

    void readsValueInItsCodePage_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<unsigned>("codePage");
        QTest::addColumn<QString>("value");
        QTest::newRow("437") << QByteArray("*.m\x81ller.de;<local>") << 437u
                             << QStringLiteral("*.müller.de;<local>");
        QTest::newRow("1252") << QByteArray("*.m\xFCller.de;<local>") << 1252u
                              << QStringLiteral("*.müller.de;<local>");
        QTest::newRow("936") << QByteArray("*.\xD6\xD0\xCE\xC4.cn;<local>") << 936u
                             << QStringLiteral("*.中文.cn;<local>");
    }

    void readsValueInItsCodePage()
    {
        QFETCH(QByteArray, data);
        QFETCH(unsigned, codePage);
        QFETCH(QString, value);
        QCOMPARE(_readRegValue(QStringLiteral("ProxyOverride"), listing(data), codePage), value);
        QCOMPARE(_readRegValue(QStringLiteral("ProxyEnable"), listing(data), codePage),
                 QStringLiteral("0x1"));
    }

    void survival_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<unsigned>("codePage");
        QTest::addColumn<bool>("survived");
        QTest::newRow("plain") << QStringLiteral("proxy.example:8080") << 437u << true;
        QTest::newRow("accented, in its page") << QStringLiteral("*.müller.de") << 437u << true;
        // 中文 has no place in 437: the console wrote "??".
        QTest::newRow("written as ?") << QStringLiteral("*.??.cn") << 437u << false;
        QTest::newRow("a ? in UTF-8 is a ?") << QStringLiteral("*.?.cn") << 65001u << true;
        QTest::newRow("bytes that were no text") << QStringLiteral("a\uFFFD") << 65001u << false;
    }

    void survival()
    {
        QFETCH(QString, value);
        QFETCH(unsigned, codePage);
        QFETCH(bool, survived);
        QCOMPARE(command_output::survived(value, codePage), survived);
    }

    // A setting that did not come through intact stops the change before anything is written:
    // taking it into the snapshot would later put the garbled text in place of the user's own.
    void garbledValueIsNotTakenOver_data()
    {
        QTest::addColumn<int>("garbled"); // which value; -1 none
        QTest::newRow("server") << 0;
        QTest::newRow("exceptions") << 1;
        QTest::newRow("all intact") << -1;
    }

    void garbledValueIsNotTakenOver()
    {
        QFETCH(int, garbled);
        QFile::remove(_proxySnapshot());
        Snapshot before{QStringLiteral("proxy.example:8080"), QStringLiteral("*.müller.de;<local>"),
                        QStringLiteral("0x1")};
        if (garbled >= 0)
            before[std::size_t(garbled)] = QStringLiteral("*.??.cn");
        bool refused = false;
        try {
            test_support::run(_saveProxySnapshot(before, 437));
        } catch (const std::runtime_error &e) {
            refused = true;
            QVERIFY2(QString::fromUtf8(e.what()).contains(garbled == 0 ? "ProxyServer" : "ProxyOverride"),
                     e.what());
        }
        QCOMPARE(refused, garbled >= 0);
        QCOMPARE(QFileInfo::exists(_proxySnapshot()), garbled < 0);
    }

private:
    QTemporaryDir m_home;
};

QTEST_GUILESS_MAIN(TestCommandOutput)
#include "tst_command_output.moc"
