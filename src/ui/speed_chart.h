#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class AppState;
class CoreController;

// The home screen's chart of the last 40 download and upload speeds: two guide lines, the download
// line with its area filled, the upload line on top. Repainted on every sample while it can be seen;
// a sample that arrives while it cannot (hidden page, hidden or minimised window) only marks it out
// of date, and it is painted once when it is seen again.
class SpeedChart : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app_state/app_state.h")

    Q_PROPERTY(AppState *state READ state WRITE setState NOTIFY stateChanged)
    // The theme's primary colour.
    Q_PROPERTY(QColor uploadColor READ uploadColor WRITE setUploadColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor downloadColor READ downloadColor WRITE setDownloadColor NOTIFY colorsChanged)

public:
    explicit SpeedChart(QQuickItem *parent = nullptr);

    AppState *state() const;
    void setState(AppState *state);
    // The controller the samples come from, for callers without an application state.
    void setCore(CoreController *core);
    QColor uploadColor() const { return m_uploadColor; }
    void setUploadColor(const QColor &color);
    QColor downloadColor() const { return m_downloadColor; }
    void setDownloadColor(const QColor &color);

    // Whether a repaint would be seen now.
    bool shown() const;
    // How often it has been painted (benchmarks and tests).
    int paintCount() const { return m_paintCount; }

    void paint(QPainter *painter) override;

signals:
    void stateChanged();
    void colorsChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void onSample();
    void onShownMaybe();
    void watchWindow(QQuickWindow *window);

    QPointer<AppState> m_state;
    QPointer<CoreController> m_core;
    QPointer<QQuickWindow> m_window;
    QColor m_uploadColor;
    QColor m_downloadColor;
    bool m_stale = false;
    int m_paintCount = 0;
};
