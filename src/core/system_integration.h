#pragma once

#include "windows/system_proxy.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

// The Windows services the engine controller needs, behind one seam so tests can put failures
// in their place. `platform()` gives the real ones.
struct SystemIntegration
{
    std::function<QCoro::Task<bool>()> isElevated;
    std::function<QCoro::Task<ProxySettings>()> readSystemProxy;
    // `before`: the user's settings read earlier, none to read them now.
    std::function<QCoro::Task<void>(int port, std::optional<ProxySettings> before)> setSystemProxy;
    std::function<QCoro::Task<void>(int port)> clearSystemProxy;

    static SystemIntegration platform();
    // These services, with the platform's own in place of any left empty.
    SystemIntegration completed() const;
};
