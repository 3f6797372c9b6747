/*
 * Turns speed samples into chart positions; chartScale() yields the shared maximum that
 * chartPoints() takes as its scale.
 */
#include "ui/chart_points.h"

#include <algorithm>

namespace ui {

qint64 chartScale(const QList<qint64> &down, const QList<qint64> &up)
{
    qint64 largest = 1;
    for (const qint64 value : down)
        largest = std::max(largest, value);
    for (const qint64 value : up)
        largest = std::max(largest, value);
    return largest;
}

QList<QPointF> chartPoints(const QList<qint64> &samples, qreal width, qreal height, qint64 scale)
{
    const qsizetype n = samples.size();
    // Keeps the divisor positive even for a zero or negative scale.
    const qreal top = qreal(std::max<qint64>(scale, 1));
    QList<QPointF> points;
    points.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        // With 10 samples the first lies at 30/39 of the width and the last at 39/39; beyond 40,
        // the oldest get a negative x.
        const qreal x = width * qreal(i - n + kChartSamples) / qreal(kChartSamples - 1);
        // Values outside 0..scale would draw outside the chart.
        const qreal value = std::clamp(qreal(samples.at(i)), 0.0, top);
        points.append(QPointF(x, height - 0.92 * height * value / top));
    }
    return points;
}

} // namespace ui
