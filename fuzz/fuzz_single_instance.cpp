// What a later start (or any other local program) sends to the running copy's local socket. The
// first byte picks how the rest is cut into writes; each write is read by the running copy before
// the next is sent.
#include "fuzz_support.h"

#include "app_state/single_instance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QTemporaryDir>

namespace {

struct Primary
{
    Primary()
    {
        if (!folder.isValid() || instance.claim() != SingleInstance::Role::Primary)
            fuzz_support::fail();
        QObject::connect(&instance, &SingleInstance::showRequested, [this]() { ++shown; });
    }

    int argc = 1;
    char name[5] = "fuzz";
    char *argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir folder;
    SingleInstance instance{folder.path()};
    int shown = 0;
};

Primary &primary()
{
    static Primary running;
    return running;
}

void settle()
{
    for (int round = 0; round < 3; ++round)
        QCoreApplication::processEvents();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Primary &running = primary();
    const auto [cut, message] = fuzz_support::selector(data, size);
    const int shownBefore = running.shown;

    QLocalSocket client;
    client.connectToServer(SingleInstance::serverName(running.folder.path()));
    if (!client.waitForConnected(2000))
        fuzz_support::fail();
    settle();
    // Writes of 1 to 8 bytes, or everything at once.
    const qsizetype piece = cut % 9 == 0 ? message.size() : cut % 9;
    for (qsizetype at = 0; at < message.size() && client.state() == QLocalSocket::ConnectedState;
         at += piece) {
        client.write(message.mid(at, piece));
        client.flush();
        settle();
    }
    client.disconnectFromServer();

    // The running copy lets go of every connection, whatever it was sent.
    const QDeadlineTimer deadline(5000);
    while (!running.instance.findChildren<QLocalSocket *>().isEmpty()) {
        if (deadline.hasExpired())
            fuzz_support::fail();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Only the one request shows the window, once; sent whole it always does.
    const int shown = running.shown - shownBefore;
    if (shown > 1 || (shown == 1 && !message.startsWith("show\n")))
        fuzz_support::fail();
    if (message == "show\n" && piece == message.size() && shown != 1)
        fuzz_support::fail();
    return 0;
}
