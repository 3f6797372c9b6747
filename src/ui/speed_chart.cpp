/*
 * Plots a controller's two speed histories and skips the painting while nobody can see it. Traffic
 * and status signals reach onSample, which either asks for a repaint or sets m_stale. Visibility
 * changes of the item or its window reach onShownMaybe, which turns a pending m_stale into one
 * repaint. paint reads the histories afresh each time, so skipped samples need no queue here.
 */
#include "ui/speed_chart.h"

#include "app_state/app_state.h"
#include "core/core_controller.h"
#include "ui/chart_points.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

namespace {

const QColor kDownloadCyan(0x06, 0xB6, 0xD4);

QPainterPath lineThrough(const QList<QPointF> &points)
{
    // constFirst needs at least one point; paint comes here only for histories with more than one
    // sample.
    QPainterPath path(points.constFirst());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points.at(i));
    return path;
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

SpeedChart::SpeedChart(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_uploadColor(0x4F, 0x46, 0xE5)
    , m_downloadColor(kDownloadCyan)
{
    setAntialiasing(true);
    // Made inside a parent that is already in a window: no scene change will tell.
    watchWindow(window());
}

void SpeedChart::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange)
        watchWindow(value.window);
    else if (change == ItemVisibleHasChanged)
        onShownMaybe();
}

AppState *SpeedChart::state() const
{
    return m_state;
}

void SpeedChart::setState(AppState *state)
{
    if (state == m_state)
        return;
    m_state = state;
    // The core is read once, here. Without a state the old core is let go and only the guide lines
    // remain.
    setCore(state ? state->core() : nullptr);
    emit stateChanged();
}

void SpeedChart::setCore(CoreController *core)
{
    // Dropping the old connections first keeps a replaced core from causing repaints, and a core
    // that is set twice from being connected twice.
    if (m_core)
        disconnect(m_core, nullptr, this, nullptr);
    m_core = core;
    if (core) {
        connect(core, &CoreController::trafficChanged, this, &SpeedChart::onSample);
        // A new connection empties the histories right after its status change.
        connect(core, &CoreController::changed, this, &SpeedChart::onSample);
    }
    onSample();
}

void SpeedChart::setUploadColor(const QColor &color)
{
    if (color == m_uploadColor)
        return;
    m_uploadColor = color;
    update();
    emit colorsChanged();
}

void SpeedChart::setDownloadColor(const QColor &color)
{
    if (color == m_downloadColor)
        return;
    m_downloadColor = color;
    update();
    emit colorsChanged();
}

bool SpeedChart::shown() const
{
    // Qt can still report a minimised window as visible, hence the separate check of its
    // visibility state.
    const QQuickWindow *w = window();
    return isVisible() && w && w->isVisible() && w->visibility() != QWindow::Minimized;
}

void SpeedChart::onSample()
{
    // Kept cheap: the samples keep coming while nothing is seen.
    if (!shown()) {
        m_stale = true;
        return;
    }
    update();
}

void SpeedChart::onShownMaybe()
{
    if (m_stale && shown()) {
        // One window change can emit both watched signals; with the flag cleared first, the second
        // finds nothing to do.
        m_stale = false;
        update();
    }
}

void SpeedChart::watchWindow(QQuickWindow *window)
{
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (window) {
        connect(window, &QWindow::visibilityChanged, this, &SpeedChart::onShownMaybe);
        connect(window, &QWindow::visibleChanged, this, &SpeedChart::onShownMaybe);
    }
    // Whatever was painted before belonged to another window, so the chart counts as out of date
    // until it is painted in this one.
    m_stale = true;
    onShownMaybe();
}

void SpeedChart::paint(QPainter *painter)
{
    ++m_paintCount;
    m_stale = false;
    const qreal w = width();
    const qreal h = height();
    painter->setRenderHint(QPainter::Antialiasing);

    // The guides are drawn before the check for a core, so a chart without data still has them.
    // Their colour is fixed and does not follow downloadColor.
    painter->setPen(QPen(withAlpha(kDownloadCyan, 0.12), 1));
    for (const qreal at : {0.33, 0.66})
        painter->drawLine(QPointF(0, h * at), QPointF(w, h * at));

    if (!m_core)
        return;
    const QList<qint64> &down = m_core->downHistory();
    const QList<qint64> &up = m_core->upHistory();
    const qint64 scale = ui::chartScale(down, up);

    if (down.size() > 1) {
        const QList<QPointF> points = ui::chartPoints(down, w, h, scale);
        const QPainterPath line = lineThrough(points);
        QPainterPath area = line;
        // The outline runs down to the bottom right corner and back to below the first point, not
        // to 0, so the fill never reaches left of where the line starts.
        area.lineTo(w, h);
        area.lineTo(points.constFirst().x(), h);
        area.closeSubpath();
        painter->fillPath(area, withAlpha(m_downloadColor, 0.18));
        painter->strokePath(line, QPen(m_downloadColor, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    if (up.size() > 1) {
        const QPainterPath line = lineThrough(ui::chartPoints(up, w, h, scale));
        painter->strokePath(line, QPen(m_uploadColor, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
}
