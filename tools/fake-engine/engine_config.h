#pragma once

#include <QString>

#include <optional>

// What the stand-in takes from the configuration the client wrote.
struct EngineConfig
{
    QString controllerHost;
    quint16 controllerPort = 0;
    QString secret;
    // The local mixed proxy, when the configuration has a `mixed` inbound.
    std::optional<QString> mixedListen;
    quint16 mixedPort = 0;
    QString mixedTag;
    // A `tun` inbound is accepted but only logged.
    std::optional<QString> tunTag;

    // Reads and checks the file; the text of the first problem found on failure.
    static EngineConfig load(const QString &path, QString *problem);
};
