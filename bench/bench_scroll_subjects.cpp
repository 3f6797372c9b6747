// The two subjects of bench_scroll (see bench_scroll_subjects.h).
#include "bench_scroll_subjects.h"

#include "app/shell_fixture.h"
#include "core/controller_fixture.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QSGRendererInterface>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kRows = 10000;

// The reference, as anyone would write it with Qt Quick Controls.
constexpr const char *kReference = R"(import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
ApplicationWindow {
    width: 1000
    height: 700
    visible: true
    title: "reference"
    ListView {
        id: list
        objectName: "list"
        anchors.fill: parent
        anchors.margins: 24
        spacing: 8
        clip: true
        model: 10000
        ScrollBar.vertical: ScrollBar {}
        delegate: Rectangle {
            required property int index
            width: ListView.view.width
            implicitHeight: row.implicitHeight + 20
            radius: 14
            color: "white"
            border.width: 1
            border.color: "#dcdce6"
            RowLayout {
                id: row
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 6
                spacing: 8
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Label {
                        Layout.fillWidth: true
                        text: "s" + index + ".www.example.com:443"
                        font.bold: true
                        elide: Text.ElideRight
                    }
                    RowLayout {
                        spacing: 6
                        Rectangle {
                            implicitWidth: badge.implicitWidth + 12
                            implicitHeight: badge.implicitHeight + 4
                            radius: 6
                            color: index % 3 ? "#e3e4f8" : "#dff3e6"
                            Label {
                                id: badge
                                anchors.centerIn: parent
                                text: index % 3 ? "VPN" : "Direct"
                                font.pixelSize: 12
                                font.bold: true
                            }
                        }
                        Label { text: "tcp"; font.pixelSize: 12 }
                        Label { text: "↓ " + (index % 977) + " KB  ↑ " + (index % 89) + " KB  ·  " + (index % 60) + "m"; font.pixelSize: 12 }
                    }
                }
                ToolButton {
                    icon.source: "qrc:/close.svg"
                    ToolTip.visible: hovered
                    ToolTip.text: "Close"
                }
            }
        }
    }
})";

// The subject's side: after its window shows its list, says "ready <window id>"; on "report"
// from the benchmark, says how deep the list went ("deepest <row>") and ends.
class SubjectReport : public QObject
{
    Q_OBJECT
public:
    // Building one announces the subject as ready, so it must come after the list is on screen.
    // Both pointers are borrowed: the window is used here alone, while the list must outlive this
    // object.
    SubjectReport(QQuickWindow *window, QQuickItem *list)
        : m_list(list)
        , m_input(STDIN_FILENO, QSocketNotifier::Read)
    {
        // The list is known here just as a QQuickItem, which has no contentY of its own, so the
        // signal is looked up by property name at run time.
        const QMetaMethod moved =
            list->metaObject()->property(list->metaObject()->indexOfProperty("contentY")).notifySignal();
        // The slot is found by its text, so renaming listMoved or changing its parameters still
        // compiles, but the connection fails at run time and the reported row stays 0.
        connect(list, moved, this, metaObject()->method(metaObject()->indexOfSlot("listMoved()")));
        connect(&m_input, &QSocketNotifier::activated, this, &SubjectReport::command);
        // The benchmark strips "ready " and splits the rest at spaces: "4194311 api 2" gives the
        // window id at index 0 and the API number at index 2. Both places must stay as they are.
        std::printf("ready %llu api %d\n", qulonglong(window->winId()),
                    int(window->rendererInterface()->graphicsApi()));
        // Standard output is a pipe here and so is buffered; unflushed, the line would stay in
        // this process while the benchmark waits for it.
        std::fflush(stdout);
    }

private slots:
    // The row at the top; asked while shown, as the list holds only the rows it shows.
    void listMoved()
    {
        const double y = m_list->property("contentY").toDouble();
        if (y <= m_deepestY)
            return;
        // Positions at or above the deepest so far have already returned, so the scroll back up
        // costs one property read a move and no row lookups.
        m_deepestY = y;
        // Two heights, one of which is a row's rather than the spacing between two.
        for (const qreal below : {40.0, 52.0}) {
            int row = -1;
            // indexAt takes content coordinates, hence y is added: at contentY 100 the probes are
            // at 140 and 152. They lie 12 apart, more than the reference's spacing of 8, so both
            // cannot fall into one gap.
            QMetaObject::invokeMethod(m_list, "indexAt", Q_RETURN_ARG(int, row), Q_ARG(qreal, 40),
                                      Q_ARG(qreal, y + below));
            // A probe that hits no row leaves -1, which the maximum ignores.
            m_deepest = std::max(m_deepest, row);
        }
    }

private:
    // Any input counts as the request; its text is not checked. When the benchmark's end of the
    // pipe closes, read returns 0 and the subject quits without a figure, so it does not linger.
    void command()
    {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
            std::printf("deepest %d\n", m_deepest);
            std::fflush(stdout);
        }
        QCoreApplication::quit();
    }

    QQuickItem *m_list;
    QSocketNotifier m_input;
    double m_deepestY = 0;
    int m_deepest = 0;
};

} // namespace

namespace bench_scroll {

int referenceSubject(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(kReference);
    // Loading from data is synchronous, so the root object is there already; if the QML failed,
    // value(0) is null and the subject ends with 1 without saying "ready".
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    auto *list = window ? window->findChild<QQuickItem *>(QStringLiteral("list")) : nullptr;
    if (!list || !QTest::qWaitForWindowExposed(window))
        return 1;
    SubjectReport report(window, list);
    return QGuiApplication::exec();
}

int appSubject(int argc, char **argv)
{
    // Set before anything is started, because a child process gets its environment at launch.
    qputenv("FAKE_ENGINE_SYNTHETIC_CONNECTIONS", QByteArray::number(kRows));
    QGuiApplication app(argc, argv);
    ShellFixture f;
    f.system.elevated = true; // "Whole PC": no system proxy to touch
    f.coreExe = stand_ins::engine(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    if (!f.start(QStringLiteral("en"), {QStringLiteral("https://api.example.test")}) || !f.showTabs())
        return 1;
    try {
        test_support::run(f.state->core()->connect(controller_fixture::testProfile(), false, true));
    } catch (const std::exception &e) {
        // The benchmark forwards the subject's error channel, so this message appears in its own
        // output.
        std::fprintf(stderr, "bench_scroll: could not connect: %s\n", e.what());
        return 1;
    }
    f.app()->go(1);
    QQuickItem *list = nullptr;
    const bool loaded = QTest::qWaitFor(
        [&] {
            // Looked up again at each try, since the list may not exist yet just after the tab
            // changes; the 30 s limit stays below the 60 s the benchmark waits for "ready".
            list = f.find(QStringLiteral("connectionsList"));
            return list && list->property("count").toInt() == kRows;
        },
        30000);
    if (!loaded)
        return 1;
    QTest::qWait(500); // the tab's first frames
    SubjectReport report(f.window(), list);
    const int code = QGuiApplication::exec();
    // Runs once command() has ended the event loop, while the fixture is still alive. The
    // benchmark allows 20 s for this before it kills the process.
    test_support::run(f.state->core()->disconnect());
    return code;
}

} // namespace bench_scroll

#include "bench_scroll_subjects.moc"
