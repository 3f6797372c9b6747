// The reader of a `reg query` listing takes exactly the lines the regular expression it replaced
// took, `^[ \t]+NAME[ \t]+REG_[A-Z_]+(?:[ \t]([^\r\n]*))?\r?$` (multiline, case-insensitive, the
// data trimmed): the expression is the reference here, on listings made to tell them apart.
#include "common/reg_value_expression.h"
#include "windows/command_output.h"
#include "windows/system_proxy_detail.h"

#include <QTest>

#include <iterator>
#include <optional>

// Gives each listing to _readRegValue, always asking for ProxyServer, and compares the answer both
// with the reference expression and with the value written in the table. An answer without a value
// means that no line matched, while an empty string means that a line matched but carried no data.
// Many rows spoil a good line in a single place, so a failing row points to the rule that broke.
class TestRegListing : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatTheExpressionRead_data()
    {
        QTest::addColumn<QString>("text");
        // What the reader gives, written down too, so that the table also says what each case is.
        QTest::addColumn<std::optional<QString>>("value");
        // Takes a view so that a row can also pass a text with an explicit length, which the NUL
        // case needs.
        const auto row = [](const char *name, QStringView text, std::optional<QString> value) {
            QTest::newRow(name) << text.toString() << value;
        };
        // Goes into the optional as a present but empty string, so it is not the same as
        // std::nullopt.
        const QString none;
        row("plain", u"    ProxyServer    REG_SZ    a:1\r\n", QString("a:1"));
        row("the first of two lines", u"  ProxyServer REG_SZ a:1\n  ProxyServer REG_SZ b:2\n",
            QString("a:1"));
        row("at the end, no line end", u"x\n\tProxyServer\tREG_SZ\ta:1", QString("a:1"));
        // One blank after the type separates it from the data; the others fall to the trim, which
        // leaves the blank between a and b alone.
        row("tabs and trailing blanks", u"\t ProxyServer \t REG_SZ \t a b \t \r\n", QString("a b"));
        // These are not separators, which are only space and tab. They count as data at first and
        // go in the trim.
        row("other blanks trimmed off the data", u"    ProxyServer REG_SZ \u00A0a\u000B\f\u3000\r\n",
            QString("a"));
        row("type and nothing else", u"    ProxyServer    REG_SZ\r\n", none);
        row("type and one blank", u"    ProxyServer    REG_SZ \r\n", none);
        row("lower-case name and type", u"    proxyserver    reg_sz    a:1\r\n", QString("a:1"));
        row("mixed-case type", u"    PROXYSERVER    Reg_Dword    0x1\r\n", QString("0x1"));
        // Without Unicode properties the expression still folds case by Unicode: [A-Z] takes the
        // long s (s) and the Kelvin sign (k), and so does a name's letter.
        row("long s in the name", u"    Proxy\u017Ferver REG_SZ x\n", QString("x"));
        row("long s in the type", u"    ProxyServer REG_\u017FZ x\n", QString("x"));
        row("Kelvin sign in the type", u"    ProxyServer REG_\u212A x\n", QString("x"));
        // U+0130 does not fold to a plain i, so REG_ is left without a type letter and the line
        // fails.
        row("dotted capital I is no i", u"    ProxyServer REG_\u0130 x\n", std::nullopt);
        row("no margin", u"ProxyServer    REG_SZ    a:1\r\n", std::nullopt);
        row("no-break space as margin", u"\u00A0ProxyServer    REG_SZ    a:1\r\n", std::nullopt);
        row("longer name", u"    ProxyServerX    REG_SZ    a:1\r\n", std::nullopt);
        row("longer non-ASCII name", u"    ProxyServerä    REG_SZ    a:1\r\n", std::nullopt);
        row("non-ASCII name before ours", u"    äProxyServer    REG_SZ    a:1\r\n", std::nullopt);
        row("name split", u"    Proxy Server    REG_SZ    a:1\r\n", std::nullopt);
        row("no blank before the type", u"    ProxyServerREG_SZ    a:1\r\n", std::nullopt);
        row("no type letters", u"    ProxyServer    REG_    a:1\r\n", std::nullopt);
        // The type may hold only letters and underscores, and a blank or the line end must follow
        // it; the 2 is neither.
        row("a digit after the type", u"    ProxyServer    REG_SZ2    a:1\r\n", std::nullopt);
        row("a colon after the type", u"    ProxyServer    REG_SZ:a\r\n", std::nullopt);
        row("not REG_", u"    ProxyServer    RGE_SZ    a:1\r\n", std::nullopt);
        // A CR is accepted only as the last character before the line end. Here the data stops at
        // a, the CR is taken, and b stands where the line should end.
        row("CR inside the data", u"    ProxyServer    REG_SZ    a\rb\r\n", std::nullopt);
        // Only LF starts a new line, so this one begins with the CR, which is not a margin blank.
        row("CR before the margin", u"\r    ProxyServer    REG_SZ    a:1\r\n", std::nullopt);
        row("CR after the name", u"    ProxyServer\r    REG_SZ    a:1\r\n", std::nullopt);
        row("two CRs at the end", u"    ProxyServer    REG_SZ    a:1\r\r\n", std::nullopt);
        row("lines ended by CR alone", u"x\r    ProxyServer    REG_SZ    a:1\r", std::nullopt);
        // A line that fails does not end the search: the first is dropped for its CR and the
        // second gives c.
        row("CR line, then a good one", u"    ProxyServer REG_SZ a\rb\n    ProxyServer REG_SZ c\n",
            QString("c"));
        // U+2028 starts no new line, so the line begins with x and has no margin.
        row("Unicode line separators are no line end", u"x\u2028    ProxyServer REG_SZ a\u2029b\n",
            std::nullopt);
        row("data with a separator in it", u"    ProxyServer REG_SZ a\u2028b\u0085c\n",
            QString("a\u2028b\u0085c"));
        // A view made from the bare literal would stop at the first NUL, so the length is given;
        // the 1 taken off is the terminator.
        const char16_t withNul[] = u"    ProxyServer REG_SZ a\u0000b\n";
        row("NUL in the data", QStringView(withNul, std::size(withNul) - 1),
            QStringView(u"a\u0000b", 3).toString());
        row("empty", u"", std::nullopt);
        row("blank lines", u"\n\r\n\n", std::nullopt);
    }

    void readsWhatTheExpressionRead()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, value);
        const QString name = QStringLiteral("ProxyServer");
        // The text goes in as UTF-8 and is decoded as UTF-8, so the reader sees the same
        // characters as the expression, which gets the string directly.
        const std::optional<QString> read =
            system_proxy_detail::_readRegValue(name, text.toUtf8(), command_output::kUtf8);
        QCOMPARE(read, regValueByExpression(name, text));
        // Catches a mistake that the reader and the expression share, which the comparison above
        // would let through.
        QCOMPARE(read, value);
    }
};

QTEST_GUILESS_MAIN(TestRegListing)
#include "tst_reg_listing.moc"
