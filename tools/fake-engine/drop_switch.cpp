#include "drop_switch.h"

#include "engine_log.h"

#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace drop_switch {

namespace {
// Often enough for tests to see the drop at once; a stat a tick costs nothing.
constexpr int kCheckMs = 25;
} // namespace

void install(QObject *owner)
{
    const QString path = qEnvironmentVariable("FAKE_ENGINE_DROP_FILE");
    if (path.isEmpty())
        return;
    auto *timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, owner, [path]() {
        if (!QFile::exists(path))
            return;
        QFile::remove(path);
        engine_log::error(QStringLiteral("inbound/tun[tun-in]: tunnel dropped (stand-in, on command)"));
        std::fflush(stdout);
        std::fflush(stderr);
        std::exit(1);
    });
    timer->start(kCheckMs);
}

} // namespace drop_switch
