// Renders every screen and state of the application offscreen into PNG files, in light and dark and
// in English, Chinese and Arabic, against the development backend and the stand-ins:
//   tarn-screenshots [--out build/screenshots] [--only welcome,settings]
// Each state of the table in states.cpp is reached in order, then grabbed in every variant.
#include "screenshot_run.h"

#include "app/shell.h"
#include "app/tarn_vpn_app.h"
#include "app_state/app_state.h"
#include "app_state/preferences.h"
#include "app_state/token_store.h"
#include "dev_backend_process.h"
#include "memory_credentials.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <exception>

namespace {

// Warnings of the screens themselves (a broken binding, a missing type) fail the run.
int g_screenWarnings = 0;
QtMessageHandler g_previousHandler = nullptr;

void countScreenWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && message.startsWith(QLatin1String("qrc:/")))
        ++g_screenWarnings;
    g_previousHandler(type, context, message);
}

struct Variant
{
    QString lang;
    QString theme;
};

const QList<Variant> kVariants = {
    {QStringLiteral("en"), QStringLiteral("light")}, {QStringLiteral("en"), QStringLiteral("dark")},
    {QStringLiteral("zh"), QStringLiteral("light")}, {QStringLiteral("zh"), QStringLiteral("dark")},
    {QStringLiteral("ar"), QStringLiteral("light")}, {QStringLiteral("ar"), QStringLiteral("dark")},
};

// Everything the program would touch goes into one folder of this run.
void isolate(const QTemporaryDir &home, const QString &binDir)
{
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("APPDATA", QDir(home.path()).filePath(QStringLiteral("appdata")).toLocal8Bit());
    qputenv("TARN_FAKE_REGISTRY", QDir(home.path()).filePath(QStringLiteral("registry.json")).toLocal8Bit());
    qputenv("PATH", (binDir + QStringLiteral("/fake-windows:") + qEnvironmentVariable("PATH")).toLocal8Bit());
}

QCoro::Task<int> render(QString outDir, QStringList only)
{
    const QString binDir = QCoreApplication::applicationDirPath();
    QTemporaryDir home;
    isolate(home, binDir);
    DevBackendProcess backend(binDir, {QStringLiteral("--latest-version"), QStringLiteral("9.9.9")});
    if (backend.base().isEmpty()) {
        std::fprintf(stderr, "screenshots: the development backend did not start\n");
        co_return 1;
    }
    qputenv("TARN_DEV_EXIT_ADDRESS_URL", (backend.base() + QStringLiteral("/_dev/ip")).toLocal8Bit());

    auto prefs = std::make_shared<Preferences>(QDir(home.path()).filePath(QStringLiteral("prefs.ini")));
    prefs->setList(Preferences::kBackends, {backend.base()});
    prefs->setText(Preferences::kLang, QStringLiteral("en"));
    prefs->setText(Preferences::kThemeMode, QStringLiteral("light"));

    AppState::Environment environment;
    environment.prefs = prefs;
    environment.dataDir = QDir(home.path()).filePath(QStringLiteral("appdata/TarnVPN"));
    // Tokens stay in memory: the screenshots are about the screens, not the credential store.
    environment.keychain = std::make_shared<MemoryCredentials>();
    environment.timing.orderPoll = std::chrono::milliseconds(500);
    // Tasks are made before they are awaited: GCC 12 may destroy the temporaries of an awaited
    // expression twice.
    auto creating = AppState::create(environment);
    std::unique_ptr<AppState> state = co_await std::move(creating);

    Shell::Options options;
    options.tray = false;
    options.followSystemTheme = false;
    Shell shell(state.get(), options);
    if (!shell.load())
        co_return 1;
    QQuickWindow *window = shell.window();
    window->show();

    ScreenshotRun run(backend, *state, shell, *shell.app(), *window, prefs);
    auto started =
        run.until([&state, &shell]() { return shell.screensReady() && !state->starting(); }, "the start-up");
    co_await std::move(started);
    QDir().mkpath(outDir);

    int written = 0;
    for (const ScreenshotState &row : screenshotStates()) {
        try {
            co_await row.enter(run);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "screenshots: %s: %s\n", qPrintable(row.name), e.what());
            co_return 1;
        }
        if (!only.isEmpty() && !only.contains(row.name))
            continue;
        window->resize(row.size);
        for (const Variant &variant : kVariants) {
            state->setLang(variant.lang);
            state->setThemeMode(variant.theme);
            co_await run.settle();
            const QString file = QDir(outDir).filePath(
                QStringLiteral("%1-%2-%3.png").arg(row.name, variant.lang, variant.theme));
            if (!window->grabWindow().save(file)) {
                std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(file));
                co_return 1;
            }
            ++written;
        }
        state->setLang(QStringLiteral("en"));
        state->setThemeMode(QStringLiteral("light"));
        window->resize(QSize(1000, 700));
    }
    co_await run.disconnect();
    std::printf("screenshots: %d images in %s\n", written, qPrintable(QDir(outDir).absolutePath()));
    if (g_screenWarnings > 0) {
        std::fprintf(stderr, "screenshots: the screens printed %d warnings (above)\n", g_screenWarnings);
        co_return 1;
    }
    co_return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    g_previousHandler = qInstallMessageHandler(countScreenWarnings);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders the screens of Tarn VPN into PNG files."));
    parser.addHelpOption();
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Folder for the images."),
                                 QStringLiteral("DIR"), QStringLiteral("build/screenshots"));
    const QCommandLineOption only(QStringLiteral("only"),
                                  QStringLiteral("Grab only these states (comma-separated)."),
                                  QStringLiteral("NAMES"));
    parser.addOptions({out, only});
    parser.process(app);

    int code = 1;
    auto job = [&]() -> QCoro::Task<void> {
        auto rendering = render(parser.value(out), parser.value(only).split(u',', Qt::SkipEmptyParts));
        code = co_await std::move(rendering);
        QCoreApplication::exit(code);
    };
    QTimer::singleShot(0, &app, [&job]() { job(); });
    QGuiApplication::exec();
    return code;
}
