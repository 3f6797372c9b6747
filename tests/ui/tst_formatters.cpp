/*
 * Checks the text formatters for byte counts, durations, money and dates, and the decoding of PNG
 * data URIs, against fixed expected results. Qt Test pairs a test slot with the slot of the same
 * name ending in _data: that one declares typed columns and adds rows, and the test slot then runs
 * once per row and fetches the values by column name. The date test has no rows and states its
 * cases in place.
 */
#include "ui/formatters.h"
#include "ui/png_data_uri.h"

#include <QTest>

#include <limits>

using namespace std::chrono_literals;

class TestFormatters : public QObject
{
    Q_OBJECT

private slots:
    void formatBytes_data();
    void formatBytes();
    void formatDuration_data();
    void formatDuration();
    void yuan_data();
    void yuan();
    void date();
    void pngFromDataUri_data();
    void pngFromDataUri();
};

void TestFormatters::formatBytes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("perSecond");
    QTest::addColumn<QString>("expected");

    // The constants are qint64 because TiB is 2^40, which overflows a 32-bit int. The rows cast
    // their plain literals too, since Qt Test checks a value's type against its column and a bare
    // 0 would be an int.
    constexpr qint64 KiB = 1024, MiB = KiB * 1024, TiB = MiB * 1024 * 1024;
    QTest::newRow("zero") << qint64(0) << false << "0 B";
    QTest::newRow("zero per second") << qint64(0) << true << "0 B/s";
    QTest::newRow("largest byte count") << qint64(1023) << false << "1023 B";
    QTest::newRow("one KB") << KiB << false << "1.0 KB";
    QTest::newRow("speed") << qint64(1536) << true << "1.5 KB/s";
    QTest::newRow("half rounds up") << qint64(1280) << false << "1.3 KB"; // 1.25
    QTest::newRow("below half rounds down") << qint64(1279) << false << "1.2 KB";
    QTest::newRow("five million") << qint64(5'000'000) << false << "4.8 MB";
    // The unit is picked from the exact count and only then is the number rounded: 1048575 / 1024
    // is 1023.999, which prints as 1024.0 KB instead of moving on to 1.0 MB.
    QTest::newRow("unit chosen before rounding") << MiB - 1 << false << "1024.0 KB";
    QTest::newRow("one MB") << MiB << false << "1.0 MB";
    QTest::newRow("MB half rounds up") << MiB + MiB / 4 << true << "1.3 MB/s";
    QTest::newRow("GB") << qint64(3) * MiB * 1024 << false << "3.0 GB";
    QTest::newRow("one TB") << TiB << false << "1.0 TB";
    // TB is the last unit, so the number in front of it just keeps growing, up to 2^63 - 1 bytes,
    // which rounds to 2^23 TB.
    QTest::newRow("one PiB stays in TB") << TiB * 1024 << false << "1024.0 TB";
    QTest::newRow("largest count") << std::numeric_limits<qint64>::max() << false << "8388608.0 TB";
}

void TestFormatters::formatBytes()
{
    QFETCH(qint64, bytes);
    QFETCH(bool, perSecond);
    QFETCH(QString, expected);
    QCOMPARE(ui::formatBytes(bytes, perSecond), expected);
}

void TestFormatters::formatDuration_data()
{
    QTest::addColumn<qint64>("milliseconds");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << qint64(0) << "00:00:00";
    QTest::newRow("part of a second dropped") << qint64(59'999) << "00:00:59";
    QTest::newRow("3725 s") << qint64(3'725'000) << "01:02:05";
    QTest::newRow("just under a day") << qint64(86'399'000) << "23:59:59";
    // Hours are a running total and not a time of day, so the field may grow past two digits, as
    // in the next row.
    QTest::newRow("a day is not wrapped") << qint64(86'400'000) << "24:00:00";
    QTest::newRow("100 hours") << qint64(360'000'000) << "100:00:00";
    QTest::newRow("negative shows zero") << qint64(-5'000) << "00:00:00";
}

void TestFormatters::formatDuration()
{
    QFETCH(qint64, milliseconds);
    QFETCH(QString, expected);
    QCOMPARE(ui::formatDuration(std::chrono::milliseconds(milliseconds)), expected);
}

void TestFormatters::yuan_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("expected");

    QTest::newRow("whole as real") << 30.0 << "30";
    QTest::newRow("whole") << 25.0 << "25";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("one decimal") << 12.5 << "12.5";
    QTest::newRow("rounded to one decimal") << 16.356 << "16.4";
    // Whether a decimal is shown depends on the amount before rounding: 9.99 is not whole, so it
    // gives 10.0, while 30.0 gives 30.
    QTest::newRow("rounds up to whole keeps decimal") << 9.99 << "10.0";
    // The double nearest to 12.35 lies slightly below it, so rounding its exact binary value would
    // give 12.3; the expected text follows the decimal value.
    QTest::newRow("fen half rounds up") << 1235 / 100.0 << "12.4";
    QTest::newRow("exact half rounds up") << 12.25 << "12.3";
    // Rounding happens once: going through two decimals first would turn 16.345 into 16.35 and
    // then 16.4.
    QTest::newRow("just below half") << 19614 / 1200.0 << "16.3"; // 16.345
    QTest::newRow("third of a price") << 2500 / 300.0 << "8.3";
    QTest::newRow("small amount") << 0.05 << "0.1";
}

void TestFormatters::yuan()
{
    QFETCH(double, amount);
    QFETCH(QString, expected);
    QCOMPARE(ui::_yuan(amount), expected);
}

void TestFormatters::date()
{
    const QDateTime noon(QDate(2025, 3, 7), QTime(12, 0), Qt::LocalTime);
    // The moment is passed in UTC but the expected day is the local one, so the formatter has to
    // convert back.
    QCOMPARE(ui::formatDate(noon.toUTC()), QStringLiteral("2025-03-07"));
    QCOMPARE(ui::formatDate(QDateTime()), QString());
    // In running text the date is isolated left to right, so Arabic keeps its order.
    QCOMPARE(ui::formatDateInText(noon), QStringLiteral("\u2066"
                                                        "2025-03-07"
                                                        "\u2069"));
    QCOMPARE(ui::formatDateInText(QDateTime()), QString());
}

void TestFormatters::pngFromDataUri_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");

    // The length 8 covers the whole PNG signature; with the 13 bytes after it, the 21 bytes encode
    // to 28 Base64 characters without padding.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + "IHDR-and-more";
    const QString good = QString::fromLatin1(png.toBase64());
    QTest::newRow("png") << "data:image/png;base64," + good << true;
    QTest::newRow("header in capitals") << "DATA:IMAGE/PNG;BASE64," + good << true;
    QTest::newRow("no header") << good << false;
    QTest::newRow("other image type") << "data:image/svg+xml;base64," + good << false;
    QTest::newRow("not base64 encoded") << "data:image/png," + good << false;
    // Qt's Base64 decoder skips illegal characters by default, so this row passes only if decoding
    // is strict.
    QTest::newRow("blank inside") << "data:image/png;base64," + good.left(8) + ' ' + good.mid(8) << false;
    QTest::newRow("foreign letter") << "data:image/png;base64," + good.left(8) + QChar(0x4e2d) + good.mid(9)
                                    << false;
    QTest::newRow("not a png") << "data:image/png;base64," +
                                      QString::fromLatin1(QByteArray("GIF89a...").toBase64())
                               << false;
    QTest::newRow("empty") << QStringLiteral("data:image/png;base64,") << false;
    // The signature is valid here and the data is 21 bytes over the limit, so size is the only
    // ground for refusal.
    QTest::newRow("too large") << "data:image/png;base64," +
                                      QString::fromLatin1(
                                          (png + QByteArray(ui::kMaxSharePngBytes, 'x')).toBase64())
                               << false;
}

void TestFormatters::pngFromDataUri()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    const std::optional<QByteArray> bytes = ui::pngFromDataUri(text);
    // QCOMPARE leaves the function on a mismatch, so the optional is dereferenced below only when
    // it holds a value.
    QCOMPARE(bytes.has_value(), accepted);
    if (accepted)
        QVERIFY(bytes->startsWith("\x89PNG"));
}

QTEST_GUILESS_MAIN(TestFormatters)
#include "tst_formatters.moc"
