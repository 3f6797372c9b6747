#pragma once

#include "core/system_integration.h"

#include <QCoro/QCoroTimer>

#include <QList>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// Records what the controller asks of Windows and fails where a test says so.
struct FakeSystem
{
    bool elevated = false;
    bool failSet = false;
    bool failClear = false;
    bool holdClear = false; // a restore waits while this is set
    QStringList events;     // "set P" and "clear P", in order
    QList<int> setPorts;
    QList<int> clearPorts;
    QList<std::optional<int>> reportedPorts;     // what the proxy-port callback was told
    QList<std::optional<int>> reportedBeforeSet; // ... by the time the proxy was first written
    bool failRead = false;
    int reads = 0;                // reads of the user's settings
    QList<bool> setWithSettings;  // per set: whether it was handed settings read before
    std::function<void()> onRead; // a test's hook into each read
    ProxySettings settings{QStringLiteral("10.0.0.9:3128"), std::nullopt, QStringLiteral("0x0")};

    SystemIntegration integration()
    {
        SystemIntegration system;
        system.isElevated = [this]() -> QCoro::Task<bool> { co_return elevated; };
        system.readSystemProxy = [this]() -> QCoro::Task<ProxySettings> {
            ++reads;
            if (onRead)
                onRead();
            if (failRead)
                throw std::runtime_error("reg query failed: access denied");
            co_return settings;
        };
        system.setSystemProxy = [this](int port, std::optional<ProxySettings> before) -> QCoro::Task<void> {
            setPorts.append(port);
            setWithSettings.append(before.has_value());
            events.append(QStringLiteral("set %1").arg(port));
            reportedBeforeSet = reportedPorts;
            if (failSet)
                throw std::runtime_error("reg add failed: access denied");
            co_return;
        };
        system.clearSystemProxy = [this](int port) -> QCoro::Task<void> {
            clearPorts.append(port);
            events.append(QStringLiteral("clear %1").arg(port));
            while (holdClear)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            if (failClear)
                throw std::runtime_error("reg delete failed: access denied");
            co_return;
        };
        return system;
    }
};
