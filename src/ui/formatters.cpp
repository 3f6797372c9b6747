#include "ui/formatters.h"

#include <cmath>

namespace {

// Tenths of a whole, rounded to the nearest with halves going up, written with exactly one decimal.
QString tenthsText(qint64 tenths)
{
    const QString sign = tenths < 0 ? QStringLiteral("-") : QString();
    const quint64 magnitude = tenths < 0 ? 0 - quint64(tenths) : quint64(tenths);
    return sign + QString::number(magnitude / 10) + QLatin1Char('.') + QString::number(magnitude % 10);
}

} // namespace

namespace ui {

QString formatBytes(qint64 bytes, bool perSecond)
{
    static const char *const units[] = {"B", "KB", "MB", "GB", "TB"};
    constexpr int largestUnit = 4;

    // Integer arithmetic keeps the rounding exact over the whole range, where a double would not.
    int unit = 0;
    qint64 divisor = 1;
    while (unit < largestUnit && bytes / divisor >= 1024) {
        divisor *= 1024;
        ++unit;
    }

    QString number;
    if (unit == 0) {
        number = QString::number(bytes);
    } else {
        // The unit is chosen before rounding, so 1,048,575 bytes stay "1024.0 KB".
        const qint64 whole = bytes / divisor;
        const qint64 rest = bytes % divisor; // below 2^40, so rest * 10 cannot overflow
        number = tenthsText(whole * 10 + (rest * 10 + divisor / 2) / divisor);
    }
    QString text = number + QLatin1Char(' ') + QLatin1String(units[unit]);
    if (perSecond)
        text += QLatin1String("/s");
    return text;
}

QString formatDuration(std::chrono::milliseconds duration)
{
    using namespace std::chrono;
    // A clock set back while connected must not show a negative time.
    const qint64 totalSeconds = qMax<qint64>(0, duration_cast<seconds>(duration).count());
    const qint64 hours = totalSeconds / 3600;
    const qint64 minutes = totalSeconds / 60 % 60;
    const qint64 secs = totalSeconds % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(secs, 2, 10, QLatin1Char('0'));
}

QString _yuan(double amount)
{
    if (!std::isfinite(amount))
        return QString::number(amount);
    if (amount == std::floor(amount))
        return QString::number(amount + 0.0, 'f', 0); // + 0.0 turns -0 into 0
    // Amounts come from fen divided by 100, so 12.35 is really 12.3499…; the small allowance rounds
    // such decimal halves up as a reader of the price expects.
    const double tenths = std::floor(amount * 10 + 0.5 + 1e-6);
    return tenthsText(qint64(tenths));
}

QString formatDate(const QDateTime &moment)
{
    if (!moment.isValid())
        return QString();
    return moment.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString formatDateInText(const QDateTime &moment)
{
    const QString date = formatDate(moment);
    if (date.isEmpty())
        return date;
    constexpr char16_t leftToRightIsolate = 0x2066;
    constexpr char16_t popDirectionalIsolate = 0x2069;
    return QChar(leftToRightIsolate) + date + QChar(popDirectionalIsolate);
}

} // namespace ui
