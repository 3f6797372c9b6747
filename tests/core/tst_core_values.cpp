#include "core/connections_reader.h"
#include "core/core_controller.h"
#include "core/core_exception.h"
#include "core/core_status.h"
#include "core/engine_lifetime.h"
#include "core/engine_version.h"
#include "core/escape_codes.h"
#include "core/line_splitter.h"
#include "core/start_order.h"
#include "core/traffic_sample.h"
#include "models/json_errors.h"
#include "models/live_connection.h"

#include <QSet>
#include <QTest>

#include <algorithm>
#include <limits>
#include <random>
#include <tuple>

using Json = nlohmann::ordered_json;
using OrderOfStarts = std::vector<std::pair<qint64, size_t>>;
Q_DECLARE_METATYPE(OrderOfStarts)

class TestCoreValues : public QObject
{
    Q_OBJECT

private slots:
    void textForms()
    {
        QCOMPARE(coreStatusText(CoreStatus::disconnected), QStringLiteral("CoreStatus.disconnected"));
        QCOMPARE(coreStatusText(CoreStatus::error), QStringLiteral("CoreStatus.error"));
        QCOMPARE(CoreException(QStringLiteral("core_failed")).toString(),
                 QStringLiteral("CoreException(core_failed)"));
        const CoreException withDetail(QStringLiteral("needs_admin"), QStringLiteral("127.0.0.1:9"));
        QCOMPARE(withDetail.toString(), QStringLiteral("CoreException(needs_admin: 127.0.0.1:9)"));
        QCOMPARE(QString::fromUtf8(withDetail.what()), withDetail.toString());
    }

    // How the engine ends up tied to the client, and what the log says when it is not the normal way.
    void engineTie_data()
    {
        using engine_lifetime::Tie;
        QTest::addColumn<bool>("job");
        QTest::addColumn<bool>("createdInside");
        QTest::addColumn<QVariant>("confirmed"); // bool, or invalid: the system gave no answer
        QTest::addColumn<bool>("added");
        QTest::addColumn<int>("tie");
        QTest::newRow("created inside, confirmed")
            << true << true << QVariant(true) << false << int(Tie::AtCreation);
        // Wine will not answer the check on the handle Windows accepts; the creation still stands.
        QTest::newRow("created inside, check unanswered")
            << true << true << QVariant() << false << int(Tie::AtCreation);
        QTest::newRow("created inside, system says outside, added")
            << true << true << QVariant(false) << true << int(Tie::AfterStart);
        QTest::newRow("no creation inside: added once running")
            << true << false << QVariant() << true << int(Tie::AfterStart);
        QTest::newRow("no creation inside, not added")
            << true << false << QVariant(false) << false << int(Tie::None);
        QTest::newRow("no job at all") << false << true << QVariant(true) << true << int(Tie::None);
    }

    void engineTie()
    {
        QFETCH(bool, job);
        QFETCH(bool, createdInside);
        QFETCH(QVariant, confirmed);
        QFETCH(bool, added);
        QFETCH(int, tie);
        engine_lifetime::detail::Facts facts;
        facts.job = job;
        facts.createdInside = createdInside;
        if (confirmed.isValid())
            facts.confirmedInside = confirmed.toBool();
        facts.addedAfterStart = added;
        const engine_lifetime::Tie decided = engine_lifetime::detail::decide(facts);
        QCOMPARE(int(decided), tie);
        // Only the normal tie goes unmentioned; a fallback and a failure each leave their own line.
        const std::optional<QString> line = engine_lifetime::describe(decided);
        QCOMPARE(line.has_value(), decided != engine_lifetime::Tie::AtCreation);
        if (line)
            QVERIFY(line->contains(decided == engine_lifetime::Tie::AfterStart
                                       ? QStringLiteral("only once it ran")
                                       : QStringLiteral("could not be tied")));
    }

    void lineSplitting_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("lf crlf cr") << QList<QByteArray>{"a\nb\r\nc\rd"} << QStringList{"a", "b", "c", "d"};
        QTest::newRow("crlf cut between reads")
            << QList<QByteArray>{"a\r", "\nb\r", "\n"} << QStringList{"a", "b"};
        QTest::newRow("empty lines kept") << QList<QByteArray>{"\n\r\n\r"} << QStringList{"", "", ""};
        QTest::newRow("character cut between reads")
            << QList<QByteArray>{"caf\xc3", "\xa9 ok\n"} << QStringList{QStringLiteral("café ok")};
        QTest::newRow("unfinished last line") << QList<QByteArray>{"x\ny"} << QStringList{"x", "y"};
        // The line end after a broken character at the end of a read must still end the line.
        QTest::newRow("broken character, then line end in the next read")
            << QList<QByteArray>{"a\xc5\xdf", "\nb\n"}
            << QStringList{QStringLiteral("a\uFFFD\uFFFD"), QStringLiteral("b")};
        QTest::newRow("broken character, then text in the next read")
            << QList<QByteArray>{" \x8c\xc5\xdf", "\x1bGr\n"}
            << QStringList{QStringLiteral(" \uFFFD\uFFFD\uFFFD\u001bGr")};
    }
    void lineSplitting()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, lines);
        LineSplitter splitter;
        QStringList got;
        for (const QByteArray &chunk : chunks)
            got += splitter.feed(chunk);
        got += splitter.finish();
        QCOMPARE(got, lines);
    }

    void endlessLineIsCut_data()
    {
        QTest::addColumn<QByteArray>("tail"); // after LineSplitter::kMaxLineLength - 1 bytes of 'x'
        QTest::addColumn<QString>("firstEnd");
        QTest::addColumn<QString>("rest");
        QTest::newRow("plain text") << QByteArray(11, 'x') << QStringLiteral("x") << QString(10, u'x');
        // A character that would straddle the limit goes whole to the next piece.
        QTest::newRow("character at the limit")
            << QByteArray("\xf0\x9f\x98\x80") << QString() << QStringLiteral("\U0001F600");
    }
    void endlessLineIsCut()
    {
        QFETCH(QByteArray, tail);
        QFETCH(QString, firstEnd);
        QFETCH(QString, rest);
        const QByteArray head(LineSplitter::kMaxLineLength - 1, 'x');
        LineSplitter splitter;
        QCOMPARE(splitter.feed(head + tail), QStringList{QString::fromLatin1(head) + firstEnd});
        QCOMPARE(splitter.finish(), QStringList{rest});
    }

    void escapeCodesStripped_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("text");
        const QString esc(QChar(0x1b));
        QTest::newRow("coloured level")
            << "+0800 2026-01-02 15:04:05 " + esc + "[31mERROR" + esc + "[0m [1234 0ms] router: boom"
            << "+0800 2026-01-02 15:04:05 ERROR [1234 0ms] router: boom";
        QTest::newRow("fatal with bold and colour")
            << esc + "[1;31mFATAL" + esc + "[0m[0000] start service: x"
            << "FATAL[0000] start service: x";
        QTest::newRow("8-bit csi") << QString(QChar(0x9b)) + "32mINFO"
                                   << "INFO";
        QTest::newRow("osc title") << esc + "]0;sing-box" + QChar(0x07) + "ok"
                                   << "ok";
        QTest::newRow("osc ended by st") << esc + "]8;;http://x" + esc + "\\link"
                                         << "link";
        QTest::newRow("two-character escape") << esc + "Mup"
                                              << "up";
        QTest::newRow("cut sequence at the end") << "warn" + esc + "[3"
                                                 << "warn";
        QTest::newRow("lone escape and controls") << "a" + esc + QChar(0x08) + "\tb"
                                                  << "a\tb";
        QTest::newRow("plain text kept")
            << QStringLiteral("caf\u00e9 [x] 100%") << QStringLiteral("caf\u00e9 [x] 100%");
    }
    void escapeCodesStripped()
    {
        QFETCH(QString, line);
        QTEST(escape_codes::stripped(line), "text");
    }

    void engineVersions_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("version"); // empty: unreadable
        QTest::addColumn<bool>("supported");
        QTest::newRow("current") << QByteArray(R"({"version":"sing-box 1.13.2","premium":true,"meta":true})")
                                 << "1.13.2" << true;
        QTest::newRow("minimum") << QByteArray(R"({"version":"sing-box 1.13.0"})") << "1.13.0" << true;
        QTest::newRow("newer pre-release")
            << QByteArray(R"({"version":"sing-box 1.14.0-alpha.2"})") << "1.14.0-alpha.2" << true;
        QTest::newRow("pre-release of the minimum")
            << QByteArray(R"({"version":"sing-box 1.13.0-rc.1"})") << "1.13.0-rc.1" << false;
        QTest::newRow("older") << QByteArray(R"({"version":"sing-box 1.12.9"})") << "1.12.9" << false;
        QTest::newRow("two digits") << QByteArray(R"({"version":"sing-box 1.9.0"})") << "1.9.0" << false;
        QTest::newRow("no engine name") << QByteArray(R"({"version":"1.13.2"})") << "" << false;
        QTest::newRow("other product") << QByteArray(R"({"version":"mihomo 1.19.0"})") << "" << false;
        QTest::newRow("not a number") << QByteArray(R"({"version":"sing-box dev"})") << "" << false;
        QTest::newRow("number, not text") << QByteArray(R"({"version":1.13})") << "" << false;
        QTest::newRow("not json") << QByteArray("sing-box 1.13.2") << "" << false;
        QTest::newRow("empty") << QByteArray() << "" << false;
        // The body as the engine writes it: Go's encoder ends it with a newline.
        QTest::newRow("trailing newline")
            << QByteArray("{\"version\":\"sing-box 1.13.2\",\"premium\":true}\n") << "1.13.2" << true;
    }
    void engineVersions()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, version);
        QFETCH(bool, supported);
        const std::optional<QString> read = engine_version::read(answer);
        QCOMPARE(read.value_or(QString()), version);
        QCOMPARE(read && engine_version::isSupported(*read), supported);
    }

    // The engine's fatal line when rule sets cannot be fetched at start: one failure alone, or
    // several joined (the first cancels the others).
    void ruleSetFailureLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("ruleSets");
        QTest::newRow("one")
            << "FATAL[0015] start service: initialize rule-set[0]: initial rule-set: geosite-cn: "
               "Get \"https://x/geosite-cn.srs\": dial tcp: i/o timeout"
            << true;
        QTest::newRow("two")
            << "FATAL[0015] start service: (initialize rule-set[0]: initial rule-set: geosite-cn: "
               "Get \"https://x/geosite-cn.srs\": timeout: no recent network activity | "
               "initialize rule-set[1]: initial rule-set: geoip-cn: Get \"https://x/geoip-cn.srs\": "
               "context canceled)"
            << true;
        QTest::newRow("not fatal") << "ERROR[0015] start service: initialize rule-set[0]: x" << false;
        QTest::newRow("another service")
            << "FATAL[0000] start service: start outbound/urltest[proxy]: interval "
               "must be less or equal than idle_timeout"
            << false;
        QTest::newRow("an outbound error naming a rule set")
            << "FATAL[0000] create service: initialize router: rule-set not found: (initialize rule-set[0]"
            << false;
    }
    void ruleSetFailureLines()
    {
        QFETCH(QString, line);
        QTEST(engine_version::isRuleSetFailure(line), "ruleSets");
    }

    void trafficSamples_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("up");
        QTest::addColumn<qint64>("down");
        QTest::newRow("fraction cut") << R"({"up":1.9,"down":0})" << true << qint64(1) << qint64(0);
        QTest::newRow("toward zero") << R"({"up":0.9,"down":2.99})" << true << qint64(0) << qint64(2);
        QTest::newRow("negative") << R"({"up":-1,"down":2})" << false << qint64(0) << qint64(0);
        QTest::newRow("negative fraction") << R"({"up":3,"down":-1.5})" << false << qint64(0) << qint64(0);
        QTest::newRow("largest") << R"({"up":9223372036854775807,"down":0})" << true
                                 << std::numeric_limits<qint64>::max() << qint64(0);
        QTest::newRow("beyond 64 bits")
            << R"({"up":9223372036854775808,"down":0})" << false << qint64(0) << qint64(0);
        QTest::newRow("integers") << R"({"up":123456789012,"down":7})" << true << qint64(123456789012)
                                  << qint64(7);
        QTest::newRow("not json") << "<<not json>>" << false << qint64(0) << qint64(0);
        QTest::newRow("not an object") << "[1,2]" << false << qint64(0) << qint64(0);
        QTest::newRow("text number") << R"({"up":"5","down":0})" << false << qint64(0) << qint64(0);
        QTest::newRow("missing down") << R"({"up":5})" << false << qint64(0) << qint64(0);
        QTest::newRow("out of range") << R"({"up":1e300,"down":0})" << false << qint64(0) << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0) << qint64(0);
    }
    void trafficSamples()
    {
        QFETCH(QString, line);
        QFETCH(bool, valid);
        QFETCH(qint64, up);
        QFETCH(qint64, down);
        const auto sample = TrafficSample::parse(line);
        QCOMPARE(sample.has_value(), valid);
        if (valid) {
            QCOMPARE(sample->up, up);
            QCOMPARE(sample->down, down);
        }
    }

    void liveConnectionFallbacks_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("network");
        QTest::addColumn<bool>("proxied");
        QTest::addColumn<qint64>("upload");

        QTest::newRow("host wins")
            << R"({"id":"a","metadata":{"host":"example.com","destinationIP":"1.2.3.4","destinationPort":"443","network":"udp"},"chains":["proxy"],"upload":10.7})"
            << "example.com"
            << "443"
            << "udp" << true << qint64(10);
        QTest::newRow("empty host, address")
            << R"({"id":"a","metadata":{"host":"","destinationIP":"1.2.3.4","destinationPort":53},"chains":["direct"]})"
            << "1.2.3.4"
            << "53"
            << "tcp" << false << qint64(0);
        QTest::newRow("empty host, no address") << R"({"id":"a","metadata":{"host":""}})"
                                                << "-"
                                                << ""
                                                << "tcp" << false << qint64(0);
        QTest::newRow("no metadata, empty chains") << R"({"id":"a","metadata":null,"chains":[]})"
                                                   << "-"
                                                   << ""
                                                   << "tcp" << false << qint64(0);
        QTest::newRow("host not text")
            << R"({"id":"a","metadata":{"host":5,"destinationIP":"::1"},"chains":["proxy-hy2","proxy"]})"
            << "::1"
            << ""
            << "tcp" << true << qint64(0);
        // Counts are never negative and never wrap around.
        QTest::newRow("negative count") << R"({"id":"a","upload":-5})"
                                        << "-"
                                        << ""
                                        << "tcp" << false << qint64(0);
        QTest::newRow("count beyond 64 bits") << R"({"id":"a","upload":18446744073709551615})"
                                              << "-"
                                              << ""
                                              << "tcp" << false << std::numeric_limits<qint64>::max();
        QTest::newRow("count as huge fraction") << R"({"id":"a","upload":1e300})"
                                                << "-"
                                                << ""
                                                << "tcp" << false << std::numeric_limits<qint64>::max();
    }
    void liveConnectionFallbacks()
    {
        QFETCH(QString, object);
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, network);
        QFETCH(bool, proxied);
        QFETCH(qint64, upload);
        const LiveConnection c = LiveConnection::fromJson(Json::parse(object.toStdString()));
        QCOMPARE(c.id, QStringLiteral("a"));
        QCOMPARE(c.host, host);
        QCOMPARE(c.port, port);
        QCOMPARE(c.network, network);
        QCOMPARE(c.proxied, proxied);
        QCOMPARE(c.upload, upload);
        QCOMPARE(c.download, qint64(0));

        // The list reader the connections screen uses reads each object the same way.
        const auto list = CoreController::readConnections(R"({"connections":[)" + object.toUtf8() + "]}", "");
        QVERIFY(list);
        QCOMPARE(list->size(), 1);
        LiveConnection listed = list->first();
        listed.start = c.start;
        QCOMPARE(listed, c);
    }

    void liveConnectionStart()
    {
        const auto parse = [](const char *start) {
            Json object = {{"id", 7}};
            object["start"] = start;
            return LiveConnection::fromJson(object);
        };
        const LiveConnection nanos = parse("2024-05-01T10:00:00.123456789+08:00");
        QCOMPARE(nanos.id, QStringLiteral("7"));
        QCOMPARE(nanos.start.toUTC(), QDateTime(QDate(2024, 5, 1), QTime(2, 0, 0, 123), Qt::UTC));
        QCOMPARE(parse("2024-05-01T02:00:00Z").start.toUTC(),
                 QDateTime(QDate(2024, 5, 1), QTime(2, 0), Qt::UTC));

        const QDateTime before = QDateTime::currentDateTime();
        const LiveConnection unreadable = parse("yesterday");
        QVERIFY(unreadable.start >= before && unreadable.start <= QDateTime::currentDateTime());
        const LiveConnection missing = LiveConnection::fromJson(Json{{"id", "x"}});
        QVERIFY(missing.start >= before);

        // Forms the engine does not write still go through the general reader.
        QCOMPARE(LiveConnection::parseStart(u"2024-05-01T10:00:00.5-02:30").toUTC(),
                 QDateTime(QDate(2024, 5, 1), QTime(12, 30, 0, 500), Qt::UTC));
        QCOMPARE(LiveConnection::parseStart(u"2024-05-01T10:00:00").toUTC(),
                 QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::LocalTime).toUTC());
        QVERIFY(!LiveConnection::parseStart(u"2024-02-30T10:00:00Z").isValid());
        // The calendar's own edges: leap days, short months.
        QCOMPARE(LiveConnection::parseStart(u"2000-02-29T00:00:00Z"),
                 QDateTime(QDate(2000, 2, 29), QTime(0, 0), Qt::UTC));
        QCOMPARE(LiveConnection::parseStart(u"2024-02-29T00:00:00Z"),
                 QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC));
        QCOMPARE(LiveConnection::parseStart(u"2024-12-31T23:59:59Z"),
                 QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::UTC));
        for (const char16_t *none :
             {u"1900-02-29T00:00:00Z", u"2023-02-29T00:00:00Z", u"2024-04-31T00:00:00Z",
              u"2024-00-01T00:00:00Z", u"2024-01-00T00:00:00Z", u"0000-01-01T00:00:00Z"})
            QVERIFY2(!LiveConnection::parseStart(QStringView(none)).isValid(),
                     qPrintable(QString::fromUtf16(none)));
        QVERIFY(!LiveConnection::parseStart(u"2024-05-01T10:00:00.Z").isValid());
    }

    // The refresh reads starts from UTF-8 to milliseconds; it agrees with the general reading on
    // every form, the calendar's edges and what either refuses.
    void startFromUtf8_data()
    {
        QTest::addColumn<QString>("start");
        for (const char *start :
             {"2024-05-01T10:00:00.123456789+08:00", "2024-05-01T02:00:00Z", "2024-02-29T23:59:59.5z",
              "2000-02-29T00:00:00Z", "1900-02-29T00:00:00Z", "2023-02-29T00:00:00Z", "2024-04-31T00:00:00Z",
              "2024-12-31T23:59:59-23:59", "0000-01-01T00:00:00Z", "0001-01-01T00:00:00Z",
              "2024-05-01T10:00:00.Z", "2024-05-01T10:00:00+24:00", "2024-05-01T10:00:00",
              "2024-05-01 10:00:00Z", "2024-13-01T00:00:00Z", "yesterday", ""})
            QTest::newRow(start) << QString::fromLatin1(start);
        QTest::newRow("non-ASCII digit") << QString::fromUtf8("2024-05-01T10:00:00.\u0661Z");
    }
    void startFromUtf8()
    {
        QFETCH(QString, start);
        const QByteArray utf8 = start.toUtf8();
        const QDateTime general = LiveConnection::parseStart(start);
        const std::optional<qint64> msecs =
            LiveConnection::parseStartMsecs({utf8.constData(), size_t(utf8.size())});
        QCOMPARE(msecs.has_value(), general.isValid());
        if (msecs)
            QCOMPARE(*msecs, general.toMSecsSinceEpoch());
    }

    // Starts newest first, equal starts in the order of their places, whatever the span of the
    // starts and the order the places come in (the wide spans take another way through).
    void startsNewestFirst_data()
    {
        QTest::addColumn<OrderOfStarts>("order");
        constexpr qint64 kMin = std::numeric_limits<qint64>::min();
        constexpr qint64 kMax = std::numeric_limits<qint64>::max();
        QTest::newRow("none") << OrderOfStarts{};
        QTest::newRow("one") << OrderOfStarts{{5, 0}};
        QTest::newRow("ties, places shuffled") << OrderOfStarts{{7, 3}, {9, 1}, {7, 0}, {9, 4}, {7, 2}};
        QTest::newRow("negative and zero") << OrderOfStarts{{0, 0}, {-1, 1}, {-86400000, 2}, {1, 3}, {-1, 4}};
        QTest::newRow("whole range") << OrderOfStarts{{kMin, 0}, {kMax, 1}, {0, 2}, {kMin, 3}, {kMax, 4}};
        QTest::newRow("place past 32 bits") << OrderOfStarts{{3, size_t(1) << 40}, {3, 1}, {4, 2}};
        // Thousands of starts an hour apart in random order, many equal: every digit is sorted on.
        OrderOfStarts many;
        std::mt19937 random(7);
        for (size_t i = 0; i < 10000; ++i)
            many.emplace_back(1700000000000 - qint64(random() % 3600000) / 7 * 7, i);
        std::shuffle(many.begin(), many.end(), random);
        QTest::newRow("thousands") << many;
    }
    void startsNewestFirst()
    {
        QFETCH(OrderOfStarts, order);
        OrderOfStarts expected = order;
        std::sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) {
            return a.first > b.first || (a.first == b.first && a.second < b.second);
        });
        sortNewestFirst(order);
        QVERIFY(order == expected);
    }

    void liveConnectionWrongShapes_data()
    {
        QTest::addColumn<QString>("object");
        QTest::newRow("metadata list") << R"({"id":"a","metadata":[]})";
        QTest::newRow("chains text") << R"({"id":"a","chains":"direct"})";
        QTest::newRow("upload text") << R"({"id":"a","upload":"12"})";
        QTest::newRow("not an object") << R"([1])";
    }
    void liveConnectionWrongShapes()
    {
        QFETCH(QString, object);
        QVERIFY_THROWS_EXCEPTION(TypeError, LiveConnection::fromJson(Json::parse(object.toStdString())));
        QVERIFY(!CoreController::readConnections(R"({"connections":[)" + object.toUtf8() + "]}", ""));
    }

    void readConnectionsOrderAndShapes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QStringList>("ids"); // "none" for no result

        const QByteArray three = R"({"connections":[
            {"id":"old","start":"2024-01-01T00:00:00Z"},
            {"id":"new","start":"2024-01-03T00:00:00Z"},
            {"id":"mid","start":"2024-01-02T00:00:00+05:00"}]})";
        QTest::newRow("newest first")
            << three << QByteArray("application/json") << QStringList{"new", "mid", "old"};
        QTest::newRow("null list") << QByteArray(R"({"connections":null})") << QByteArray() << QStringList{};
        QTest::newRow("missing list") << QByteArray(R"({"memory":1})") << QByteArray() << QStringList{};
        QTest::newRow("list of texts")
            << QByteArray(R"({"connections":["a"]})") << QByteArray() << QStringList{"none"};
        QTest::newRow("list is object")
            << QByteArray(R"({"connections":{}})") << QByteArray() << QStringList{"none"};
        QTest::newRow("malformed") << QByteArray(R"({"connections":[)") << QByteArray()
                                   << QStringList{"none"};
        QTest::newRow("top level list") << QByteArray("[]") << QByteArray() << QStringList{"none"};
        QTest::newRow("unknown charset")
            << QByteArray(R"({"connections":[]})") << QByteArray("application/json; charset=x-no-such")
            << QStringList{};
    }
    void readConnectionsOrderAndShapes()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QStringList, ids);
        const auto list = CoreController::readConnections(body, contentType);
        if (ids == QStringList{"none"}) {
            QVERIFY(!list);
            return;
        }
        QVERIFY(list);
        QStringList got;
        for (const LiveConnection &c : *list)
            got.append(c.id);
        QCOMPARE(got, ids);
    }

    void readConnectionsCharset_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("host");
        const QByteArray utf8 =
            "{\"connections\":[{\"id\":\"a\",\"metadata\":{\"host\":\"caf\xc3\xa9.example\"}}]}";
        QTest::newRow("declared utf-8")
            << utf8 << QByteArray("application/json; charset=UTF-8") << QStringLiteral("café.example");
        QTest::newRow("quoted utf-8")
            << utf8 << QByteArray("application/json;charset=\"utf-8\"") << QStringLiteral("café.example");
        // JSON has no other encoding than UTF-8; any other type without a charset is Latin-1.
        QTest::newRow("json without charset")
            << utf8 << QByteArray("application/json") << QStringLiteral("café.example");
        QTest::newRow("text without charset")
            << utf8 << QByteArray("text/plain") << QString::fromLatin1("caf\xc3\xa9.example");
        QTest::newRow("unknown charset is latin-1")
            << QByteArray("{\"connections\":[{\"id\":\"a\",\"metadata\":{\"host\":\"caf\xe9\"}}]}")
            << QByteArray("application/json; charset=x-no-such") << QStringLiteral("café");
        QTest::newRow("declared gbk")
            << QByteArray("{\"connections\":[{\"id\":\"a\",\"metadata\":{\"host\":\"\xd6\xd0.cn\"}}]}")
            << QByteArray("application/json; charset=GBK") << QString::fromUtf8("\u4e2d.cn");
        QTest::newRow("declared latin-1")
            << QByteArray("{\"connections\":[{\"id\":\"a\",\"metadata\":{\"host\":\"caf\xe9\"}}]}")
            << QByteArray("application/json; charset=ISO-8859-1") << QStringLiteral("café");
    }
    void readConnectionsCharset()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, host);
        const auto list = CoreController::readConnections(body, contentType);
        QVERIFY(list);
        QCOMPARE(list->size(), 1);
        QCOMPARE(list->first().host, host);
    }

    void readConnectionChangesKnownAndNew()
    {
        // The engine's field order, the stand-in's (alphabetical), nulls, a numeric id, and an answer
        // that keeps going after connections whose remaining fields are skipped.
        const QByteArray answer = R"({"downloadTotal":1,"connections":[
            {"id":"a","metadata":{"host":"a.example","destinationPort":"443"},"upload":1,"download":2,
             "start":"2024-01-01T00:00:00Z","chains":["proxy"],"rule":"final","rulePayload":""},
            {"chains":["direct"],"download":20,"id":"b","metadata":{"destinationIP":"10.0.0.2","network":"udp"},
             "rule":"final","start":"2024-01-02T00:00:00Z","upload":10},
            {"id":7,"metadata":null,"upload":null,"download":3.9,"chains":null},
            {"rule":"final","upload":5,"id":"c","download":6,"metadata":{"host":""}}],"memory":0})";
        const QSet<QString> held{"a", "7"};
        QStringList asked;
        QList<std::tuple<QString, qint64, qint64>> counts;
        QList<LiveConnection> added;
        QVERIFY(readConnectionChanges(
            answer,
            [&](std::string_view id, qint64 upload, qint64 download) {
                const QString text = QString::fromUtf8(id.data(), qsizetype(id.size()));
                asked.append(text);
                if (!held.contains(text))
                    return false;
                counts.append({text, upload, download});
                return true;
            },
            [&](const ConnectionFields &f) { added.append(liveConnection(f)); }));
        QCOMPARE(asked, (QStringList{"a", "b", "7", "c"}));
        QCOMPARE(counts, (QList<std::tuple<QString, qint64, qint64>>{{"a", 1, 2}, {"7", 0, 3}}));

        // The others are read in full, exactly as the list reader reads them.
        const auto list = readConnectionList(answer);
        QVERIFY(list);
        QCOMPARE(added.size(), 2);
        for (const LiveConnection &c : added) {
            const auto same =
                std::find_if(list->cbegin(), list->cend(), [&](const auto &l) { return l.id == c.id; });
            QVERIFY(same != list->cend());
            LiveConnection expected = *same;
            expected.start = c.start; // "c" has none: both took the time they were read
            QCOMPARE(c, expected);
        }
        QCOMPARE(added.at(0).host, QStringLiteral("10.0.0.2"));
        QCOMPARE(added.at(0).network, QStringLiteral("udp"));
        QVERIFY(!added.at(0).proxied);
        QCOMPARE(added.at(1).host, QStringLiteral("-"));
    }

    // Keys and ids as written or escaped, counts in every number form: what the refresh hands on
    // and what it reads in full agree with the general JSON reader.
    void readConnectionChangesForms_data()
    {
        QTest::addColumn<QByteArray>("object");
        const QByteArray start = R"("start":"2024-01-01T00:00:00.123456789+08:00")";
        QTest::newRow("plain") << R"({"id":"a","upload":1,"download":2,"metadata":{"host":"a.example"},)" +
                                      start + "}";
        // (Escapes in ordinary literals: moc does not read raw ones.)
        QTest::newRow("escaped keys") << "{\"\\u0069d\":\"a\",\"upl\\u006fad\":5,\"d\\u006fwnload\":6,"
                                         "\"metadata\":{\"h\\u006fst\":\"x.example\","
                                         "\"destinationP\\u006frt\":\"443\"}," +
                                             start + "}";
        QTest::newRow("escaped id") << "{\"id\":\"a\\u002db\\\\c\\\"d\",\"upload\":1," + start + "}";
        QTest::newRow("id with space before the comma") << R"({"id" : "a" , "upload" : 7 ,)" + start + "}";
        QTest::newRow("fraction and exponent") << R"({"id":"a","upload":2.9,"download":1e3,)" + start + "}";
        QTest::newRow("beyond 64 bits")
            << R"({"id":"a","upload":18446744073709551615,"download":1e30,)" + start + "}";
        QTest::newRow("negative") << R"({"id":"a","upload":-5,"download":-0,)" + start + "}";
        QTest::newRow("address when the host is empty")
            << R"({"id":"a","metadata":{"destinationIP":"10.0.0.1","host":""},)" + start + "}";
        QTest::newRow("numeric address, then host")
            << R"({"id":"a","metadata":{"destinationIP":7,"host":"h.example"},)" + start + "}";
        QTest::newRow("escapes past the first eight bytes")
            << "{\"id\":\"0123456789\\u0061bc\",\"chains\":[\"dir\\u0065ct\"],\"metadata\":{\"host\":"
               "\"www.example\\/x\",\"network\":\"u\\u0064p\"}," +
                   start + "}";
        QTest::newRow("non-ASCII host")
            << "{\"id\":\"a\",\"metadata\":{\"host\":\"\xe4\xbe\x8b\xe5\xad\x90.example\"}," + start + "}";
        QTest::newRow("start with escapes")
            << QByteArray("{\"id\":\"a\",\"start\":\"2024-01-01T00:00:00\\u005a\"}");
    }
    void readConnectionChangesForms()
    {
        QFETCH(QByteArray, object);
        const LiveConnection expected = LiveConnection::fromJson(Json::parse(object.toStdString()));
        const QByteArray answer = R"({"connections":[)" + object + "]}";
        QString id;
        qint64 upload = -1, download = -1;
        QVERIFY(readConnectionChanges(
            answer,
            [&](std::string_view i, qint64 u, qint64 d) {
                id = QString::fromUtf8(i.data(), qsizetype(i.size()));
                upload = u;
                download = d;
                return true;
            },
            [](const ConnectionFields &) { QFAIL("held"); }));
        QCOMPARE(id, expected.id);
        QCOMPARE(upload, expected.upload);
        QCOMPARE(download, expected.download);
        // Held by nobody, and by a reader that holds nothing (the first load, one walk): the same.
        for (const KnownConnection &none :
             {KnownConnection([](std::string_view, qint64, qint64) { return false; }), KnownConnection()}) {
            QList<LiveConnection> added;
            QVERIFY(readConnectionChanges(
                answer, none, [&](const ConnectionFields &f) { added.append(liveConnection(f)); }));
            QCOMPARE(added.size(), 1);
            QCOMPARE(added.constFirst(), expected);
        }
    }

    void readConnectionChangesRefuses_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("usable");
        // A connection the reader holds is still checked for the shapes it would be refused for.
        QTest::newRow("held, metadata list")
            << QByteArray(R"({"connections":[{"id":"a","metadata":[]}]})") << false;
        QTest::newRow("held, chains text")
            << QByteArray(R"({"connections":[{"id":"a","chains":"x"}]})") << false;
        QTest::newRow("held, upload text")
            << QByteArray(R"({"connections":[{"id":"a","upload":"1"}]})") << false;
        QTest::newRow("new, port list ok")
            << QByteArray(R"({"connections":[{"id":"n","metadata":{"destinationPort":[1]}}]})") << true;
        // Read in full, a field the rows do not show is still refused for a value that only starts
        // like null.
        QTest::newRow("new, unread field not quite null")
            << QByteArray(R"({"connections":[{"id":"n","rule":nope}]})") << false;
        QTest::newRow("new, unread metadata not quite null")
            << QByteArray(R"({"connections":[{"id":"n","metadata":{"dnsMode":nul}}]})") << false;
        QTest::newRow("item not object") << QByteArray(R"({"connections":[1]})") << false;
        QTest::newRow("malformed") << QByteArray(R"({"connections":[{"id":"a"})") << false;
        QTest::newRow("no list") << QByteArray(R"({"memory":0})") << true;
        QTest::newRow("null list") << QByteArray(R"({"connections":null})") << true;
    }
    void readConnectionChangesRefuses()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, usable);
        const auto known = [](std::string_view id, qint64, qint64) { return id == "a"; };
        QCOMPARE(readConnectionChanges(answer, known, [](const ConnectionFields &) {}), usable);
        // Read in place when the text brings room after it, copied otherwise: the same outcome.
        QByteArray roomy = answer;
        roomy.reserve(answer.size() + kConnectionsPadding);
        QCOMPARE(readConnectionChanges(roomy, known, [](const ConnectionFields &) {}), usable);
        // A reader that holds nothing refuses what a new connection is refused for.
        if (!QByteArray(QTest::currentDataTag()).startsWith("held"))
            QCOMPARE(readConnectionChanges(answer, KnownConnection(), [](const ConnectionFields &) {}),
                     usable);
    }
};

QTEST_GUILESS_MAIN(TestCoreValues)
#include "tst_core_values.moc"
