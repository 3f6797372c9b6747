#pragma once

#include "core/system_integration.h"

#include <QList>

#include <memory>
#include <optional>
#include <stdexcept>

// Records what the controller asks of Windows and fails where a test says so.
struct FakeSystem
{
    bool elevated = false;
    bool failSet = false;
    bool failClear = false;
    QList<int> setPorts;
    QList<int> clearPorts;
    QList<std::optional<int>> reportedPorts;     // what the proxy-port callback was told
    QList<std::optional<int>> reportedBeforeSet; // ... by the time the proxy was first written

    SystemIntegration integration()
    {
        SystemIntegration system;
        system.isElevated = [this]() -> QCoro::Task<bool> { co_return elevated; };
        system.setSystemProxy = [this](int port) -> QCoro::Task<void> {
            setPorts.append(port);
            reportedBeforeSet = reportedPorts;
            if (failSet)
                throw std::runtime_error("reg add failed: access denied");
            co_return;
        };
        system.clearSystemProxy = [this](int port) -> QCoro::Task<void> {
            clearPorts.append(port);
            if (failClear)
                throw std::runtime_error("reg delete failed: access denied");
            co_return;
        };
        return system;
    }
};
