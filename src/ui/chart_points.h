#pragma once

#include <QList>
#include <QPointF>
#include <QtGlobal>

// The speed chart's geometry, apart from any painting.
namespace ui {

// How many samples span the chart's width.
constexpr qsizetype kChartSamples = 40;

// The largest sample of both lists, at least 1: download and upload share one scale.
qint64 chartScale(const QList<qint64> &down, const QList<qint64> &up);

// Where the samples (oldest first) lie in a chart of width × height: the newest at the right edge,
// neighbours width / 39 apart, so 40 samples span the width; a sample equal to `scale` reaches 8 %
// below the top and 0 lies on the bottom edge.
QList<QPointF> chartPoints(const QList<qint64> &samples, qreal width, qreal height, qint64 scale);

} // namespace ui
