// The speed chart's geometry as a table, and what the painted items paint and when, in a window
// rendered off screen.
#include "core/core_controller.h"
#include "ui/chart_points.h"
#include "ui/connect_ring.h"
#include "ui/diagonal_gradient.h"
#include "ui/gradient_glyph.h"
#include "ui/halo_glow.h"
#include "ui/speed_chart.h"

#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// A history of the given length with the same value throughout; a count of 0 gives an empty one.
QList<qint64> samples(qsizetype count, qint64 value)
{
    return QList<qint64>(count, value);
}

// The fractions are cut off, which picks the pixel the point lies in. The point has to be inside
// the image.
QColor at(const QImage &image, qreal x, qreal y)
{
    return image.pixelColor(int(x), int(y));
}

} // namespace

// Three kinds of check side by side: pure geometry compared with a table, paint counters read
// after forced renders, and pixels read from images. The counters show that an item repaints only
// when its content changes, the pixels that what it paints is right.
class TestPaintedItems : public QObject
{
    Q_OBJECT

private:
    // Shared by the cores of all tests and deleted with its content when the test object goes.
    QTemporaryDir m_dir;

    // The task handed to the core finishes at once without doing anything, so the tests emit the
    // traffic signal themselves at the moment they choose.
    std::unique_ptr<CoreController> idleCore()
    {
        return std::make_unique<CoreController>([](std::optional<int>) -> QCoro::Task<void> { co_return; },
                                                m_dir.path());
    }

    // Renders the window now; painted items whose content changed are painted on the way.
    static void render(QQuickWindow &window) { window.grabWindow(); }

private slots:
    // Qt Test calls this before all other slots, which matters because the graphics API has to be
    // set before the first QQuickWindow is made. The software renderer needs no graphics card.
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void chartPoints_data()
    {
        QTest::addColumn<QList<qint64>>("down");
        QTest::addColumn<QList<qint64>>("up");
        QTest::addColumn<qreal>("firstX");
        QTest::addColumn<qreal>("firstY");
        QTest::addColumn<qreal>("lastX");
        QTest::addColumn<qreal>("lastY");
        // Forty samples fill the chart, which makes 39 gaps: at 390 wide each sample is 10 from
        // the next, and a shorter history is aligned to the right edge.
        constexpr qreal W = 390, H = 64;
        // Five samples have four gaps, so the first lies at 390 * 35 / 39 = 350. With a peak of
        // zero the scale must not lead to a division by zero: the line stays at the bottom.
        QTest::newRow("all zeros lie on the bottom edge")
            << samples(5, 0) << samples(5, 0) << W * 35 / 39 << H << W << H;
        // The peak reaches 92 % of the height, which leaves 8 % free above it: y = 64 * 0.08 =
        // 5.12.
        QTest::newRow("ten samples start at 30/39 of the width")
            << samples(10, 100) << samples(10, 0) << W * 30 / 39 << H * 0.08 << W << H * 0.08;
        // Download is half of the upload peak, so it rises to half of the 92 %: 64 - 0.92 * 32 =
        // 34.56.
        QTest::newRow("forty samples span the width")
            << samples(40, 50) << samples(40, 100) << 0.0 << H - 0.92 * H / 2 << W << H - 0.92 * H / 2;
        QTest::newRow("one sample at the right edge")
            << samples(1, 7) << samples(0, 0) << W << H * 0.08 << W << H * 0.08;
        // The download peak is only 250, but the scale follows the upload's 1000: a quarter of 92
        // % gives y = 64 - 0.92 * 16 = 49.28. Scaled by itself the line would touch the top.
        QTest::newRow("upload sets the shared scale") << QList<qint64>{0, 250} << QList<qint64>{1000, 1000}
                                                      << W * 38 / 39 << H << W << H - 0.92 * H / 4;
    }
    void chartPoints()
    {
        QFETCH(QList<qint64>, down);
        QFETCH(QList<qint64>, up);
        QFETCH(qreal, firstX);
        QFETCH(qreal, firstY);
        QFETCH(qreal, lastX);
        QFETCH(qreal, lastY);
        // The scale takes both histories although only the download line is built, since the two
        // lines are drawn to one measure.
        const QList<QPointF> points = ui::chartPoints(down, 390, 64, ui::chartScale(down, up));
        // Comes before constFirst() and constLast(), which must not be called on an empty list.
        QCOMPARE(points.size(), down.size());
        QCOMPARE(points.constFirst(), QPointF(firstX, firstY));
        QCOMPARE(points.constLast(), QPointF(lastX, lastY));
        for (qsizetype i = 1; i < points.size(); ++i)
            QVERIFY(qAbs(points[i].x() - points[i - 1].x() - 10.0) < 1e-9); // 390 / 39 apart
    }

    void chartRepaintsOnEverySampleOnlyWhenSeen()
    {
        // Declared before the window and the page so that it is destroyed after them, and the
        // chart never outlives its core.
        const auto core = idleCore();
        QQuickWindow window;
        window.resize(240, 100);
        // Stands between window and chart so that it can be hidden by itself. As the chart's
        // parent it also deletes it.
        QQuickItem page(window.contentItem());
        auto *chart = new SpeedChart(&page);
        chart->setSize(QSizeF(200, 64));
        chart->setCore(core.get());
        window.show();
        // Waits until the window is really on screen; before that the chart may not count as
        // shown.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        render(window);
        // Showing the window may paint more than once, so the later counts are measured from here.
        const int first = chart->paintCount();
        QVERIFY(first >= 1);

        // Every sample repaints, also once the histories are full and nothing else differs.
        for (int i = 0; i < 3; ++i) {
            // Rendered after every signal, because several updates before one frame would merge
            // into a single paint. The histories stay as they are, so the signal alone has to
            // cause the repaint.
            emit core->trafficChanged();
            render(window);
        }
        QCOMPARE(chart->paintCount(), first + 3);

        // A hidden page: samples cost nothing, and it is painted once when seen again.
        page.setVisible(false);
        QVERIFY(!chart->shown());
        // Five samples arrive while hidden, yet they add only one paint, and that one after the
        // page is visible again.
        for (int i = 0; i < 5; ++i)
            emit core->trafficChanged();
        render(window);
        QCOMPARE(chart->paintCount(), first + 3);
        page.setVisible(true);
        render(window);
        QCOMPARE(chart->paintCount(), first + 4);

        // A hidden window likewise.
        window.hide();
        QVERIFY(!chart->shown());
        emit core->trafficChanged();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        render(window);
        QCOMPARE(chart->paintCount(), first + 5);

        // And a minimised one.
        window.showMinimized();
        // The window system reports a change of state with a delay, so this and the return to
        // normal are polled instead of checked once.
        QTRY_VERIFY(!chart->shown());
        emit core->trafficChanged();
        window.showNormal();
        QTRY_VERIFY(chart->shown());
        render(window);
        // Three visible samples and one repaint for each of the three returns: page, window and
        // minimised window.
        QCOMPARE(chart->paintCount(), first + 6);
    }

    void ringPaintsEachFillOnce()
    {
        QQuickWindow window;
        window.resize(200, 200);
        auto *ring = new ConnectRing(window.contentItem());
        ring->setSize(QSizeF(148, 148));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        render(window);
        QCOMPARE(ring->look(), ConnectRing::Look::Idle);
        // The starting count: one fill for the idle look. Each new look may add one to it.
        QCOMPARE(ring->fillsPainted(), 1);

        ring->setSpinning(true);
        for (int angle = 0; angle < 360; angle += 45) {
            ring->setRotation(angle); // turning is the scene's work, not the item's
            render(window);
        }
        QCOMPARE(ring->look(), ConnectRing::Look::Spinning);
        // Spinning takes precedence over connected, so the finished look appears only once the
        // spinning stops.
        ring->setConnected(true); // still spinning while the connect finishes
        render(window);
        QCOMPARE(ring->look(), ConnectRing::Look::Spinning);
        ring->setSpinning(false);
        render(window);
        QCOMPARE(ring->look(), ConnectRing::Look::Connected);
        // Goes to spinning, back to connected and to spinning again. All these looks were painted
        // before, so their fills must be reused.
        for (int i = 0; i < 3; ++i) {
            ring->setSpinning(i % 2 == 0);
            render(window);
        }
        // One fill each for idle, spinning and connected, however often the look changed.
        QCOMPARE(ring->fillsPainted(), 3);
    }

    void ringFills()
    {
        const int side = 100;
        const QImage idle = ConnectRing::fill(ConnectRing::Look::Idle, side);
        QCOMPARE(at(idle, 0, 0).alpha(), 0);                         // outside the disc
        QVERIFY(at(idle, 20, 20).blue() > at(idle, 20, 20).green()); // violet at the top left
        QVERIFY(at(idle, 80, 80).green() > 120);                     // cyan at the bottom right
        const QImage connected = ConnectRing::fill(ConnectRing::Look::Connected, side);
        QVERIFY(at(connected, 20, 20).green() > at(connected, 20, 20).blue()); // green at the top left

        // The sweep, read clockwise from three o'clock: transparent first, violet last.
        const QImage sweep = ConnectRing::fill(ConnectRing::Look::Spinning, side);
        // Image y grows downwards, so a growing angle runs clockwise on screen: 90 degrees gives
        // (50, 90), the bottom. The radius of 40 keeps the samples inside the disc, whose radius
        // is 50.
        const auto onCircle = [&](qreal clockwiseDegrees) {
            const qreal a = qDegreesToRadians(clockwiseDegrees);
            return at(sweep, 50 + 40 * std::cos(a), 50 + 40 * std::sin(a));
        };
        // The sweep's start and end meet at three o'clock. Reading 5 degrees to either side avoids
        // pixels in which the two are blended.
        QVERIFY(onCircle(5).alpha() < 40);
        QVERIFY(onCircle(355).alpha() > 200);
        QVERIFY(onCircle(355).blue() > onCircle(355).green());
        QVERIFY(onCircle(180).green() > 120); // cyan half way round
    }

    void haloIsPaintedOnce()
    {
        QQuickWindow window;
        window.resize(300, 300);
        auto *halo = new HaloGlow(window.contentItem());
        // The glow has to reach more than 32 beyond a 166 wide circle on both sides, so its width
        // must exceed 230.
        QVERIFY(halo->implicitWidth() > 166 + 2 * 32);
        halo->setSize(QSizeF(halo->implicitWidth(), halo->implicitHeight()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int step = 0; step < 10; ++step) {
            const qreal t = step / 10.0;
            // Changes the size by at most 8 / 166, about 5 % either way. Scale and opacity belong
            // to the scene, so the painted glow can be reused for all ten frames.
            halo->setScale((166 + 8 * std::sin(2 * M_PI * t)) / 166); // breathing
            halo->setOpacity(0.5 + t / 2);
            render(window);
        }
        QCOMPARE(halo->glowsPainted(), 1);

        // Full strength (35 % green) in the middle, fading to nothing at the edge.
        const QImage image = window.grabWindow();
        // mapToScene() takes the item's current scale into account, so the point stays the middle
        // of the glow whatever the last step left.
        const QPointF middle = halo->mapToScene(QPointF(halo->width() / 2, halo->height() / 2));
        QVERIFY(image.pixelColor(middle.toPoint()).green() > image.pixelColor(middle.toPoint()).red());
        // Painted straight into an image, past the scale and opacity set above, which would change
        // the alpha values checked here. The image is cleared first because a new QImage has
        // undefined content.
        const QImage own = [&] {
            QImage picture(int(halo->width()), int(halo->height()), QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            halo->paint(&painter);
            return picture;
        }();
        // 35 % of 255 is 89.25; the few steps allowed cover rounding in the gradient.
        QVERIFY(qAbs(own.pixelColor(own.width() / 2, own.height() / 2).alpha() - 89) <= 3);
        // The middle of the left side, not a corner: it is nearer to the centre, so a glow cut off
        // by the border would show here first.
        QCOMPARE(own.pixelColor(0, own.height() / 2).alpha(), 0);
    }

    // A plain rectangle's gradient is drawn from samples and stretched: on screen it matches the
    // gradient painted at full size, edges included, at any size and with a stop between the ends.
    void plainGradientMatchesFullSize_data()
    {
        QTest::addColumn<QSize>("size");
        // The shapes stretch the samples in different ways: far wider than high, far higher than
        // wide, very small, and a single row with no height to blend over.
        QTest::newRow("window-wide band") << QSize(640, 56);
        QTest::newRow("tall") << QSize(30, 200);
        QTest::newRow("small") << QSize(20, 12);
        QTest::newRow("one pixel high") << QSize(90, 1);
    }

    void plainGradientMatchesFullSize()
    {
        QFETCH(QSize, size);
        QQuickWindow window;
        // Leaves a margin of 10 on all sides, so the band's own edges are compared and not the
        // window's.
        window.resize(size.width() + 20, size.height() + 20);
        auto *band = new DiagonalGradient(window.contentItem());
        band->setPosition(QPointF(10, 10));
        band->setSize(QSizeF(size));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage shown = window.grabWindow().copy(QRect(QPoint(10, 10), size));

        QImage expected(size, QImage::Format_ARGB32_Premultiplied);
        QLinearGradient gradient(QPointF(0, 0), QPointF(size.width(), size.height()));
        // Stops are taken from the item itself, so the expected picture follows its colours
        // without repeating them here.
        for (const QVariant &entry : band->stops()) {
            const QVariantMap stop = entry.toMap();
            gradient.setColorAt(stop.value("position").toDouble(), stop.value("color").value<QColor>());
        }
        // The painter is a temporary that ends with this statement, so the picture is complete
        // before its pixels are read.
        QPainter(&expected).fillRect(QRect(QPoint(0, 0), size), gradient);

        // Collects the largest difference of any channel at any pixel, so one wrong edge pixel is
        // enough to fail. Two steps out of 255 are allowed for rounding.
        int worst = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QColor a = shown.pixelColor(x, y);
                const QColor b = expected.pixelColor(x, y);
                worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                  std::abs(a.blue() - b.blue())});
            }
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
    }

    void glyphTakesTheGradient()
    {
        GradientGlyph glyph;
        glyph.setSize(QSizeF(64, 64));
        glyph.setStops({QVariantMap{{"position", 0.0}, {"color", QColor(0x7C, 0x3A, 0xED)}},
                        QVariantMap{{"position", 1.0}, {"color", QColor(0x06, 0xB6, 0xD4)}}});
        // Starts from a fresh transparent image on each call and calls paint() directly, so no
        // window is needed and nothing is carried over from the previous picture.
        const auto painted = [&glyph] {
            QImage picture(64, 64, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            glyph.paint(&painter);
            return picture;
        };
        QCOMPARE(painted(), [] {
            QImage empty(64, 64, QImage::Format_ARGB32_Premultiplied);
            empty.fill(Qt::transparent);
            return empty;
        }()); // no glyph, nothing painted

        glyph.setGlyph(QStringLiteral("\u2588")); // a full block: every pixel of the cell
        const QImage image = painted();
        // Both points lie 8 pixels from the centre on the diagonal, well inside the block. A blend
        // from corner to corner would be 3/8 of the way at the first, about (80, 105, 228), and
        // 5/8 at the second, about (50, 136, 221), which leaves room for both colour checks.
        const QColor early = at(image, 24, 24);
        const QColor late = at(image, 40, 40);
        QVERIFY(early.alpha() > 200 && late.alpha() > 200);
        QVERIFY(early.blue() > early.green());  // violet towards the top left
        QVERIFY(late.green() > late.red() * 2); // cyan towards the bottom right
    }
};

// Windows and fonts need a full GUI application, so the variant without one won't do here.
QTEST_MAIN(TestPaintedItems)
#include "tst_painted_items.moc"
