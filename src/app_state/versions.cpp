/*
 * Compares dotted version strings number by number, so 1.10.0 is newer than 1.9.3, which a plain
 * text comparison would deny.
 */
#include "app_state/versions.h"

namespace versions {

QList<qint64> _numbers(const QString &version)
{
    QList<qint64> numbers;
    const QStringList pieces = version.split(u'.');
    for (const QString &piece : pieces) {
        QString digits;
        // Digits around other characters join up: "0-rc1" gives "01", read as 1.
        for (const QChar c : piece) {
            if (c >= u'0' && c <= u'9')
                digits += c;
        }
        bool ok = false;
        const qint64 number = digits.toLongLong(&ok);
        numbers.append(ok ? number : 0);
    }
    return numbers;
}

int _cmp(const QList<qint64> &a, const QList<qint64> &b)
{
    for (qsizetype i = 0; i < 3; ++i) {
        const qint64 x = a.value(i, 0);
        const qint64 y = b.value(i, 0);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool isNewer(const QString &candidate, const QString &current)
{
    return _cmp(_numbers(candidate), _numbers(current)) > 0;
}

} // namespace versions
