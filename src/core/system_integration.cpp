#include "core/system_integration.h"

#include "windows/admin_rights.h"
#include "windows/system_proxy.h"

SystemIntegration SystemIntegration::platform()
{
    SystemIntegration system;
    system.isElevated = []() { return ::isElevated(); };
    system.readSystemProxy = []() { return ::readSystemProxy(); };
    system.setSystemProxy = [](int port, std::optional<ProxySettings> before) {
        return ::setSystemProxy(port, std::move(before));
    };
    system.clearSystemProxy = [](int port) { return ::clearSystemProxy(port); };
    return system;
}

SystemIntegration SystemIntegration::completed() const
{
    SystemIntegration system = *this;
    const SystemIntegration own = platform();
    if (!system.isElevated)
        system.isElevated = own.isElevated;
    if (!system.readSystemProxy)
        system.readSystemProxy = own.readSystemProxy;
    if (!system.setSystemProxy)
        system.setSystemProxy = own.setSystemProxy;
    if (!system.clearSystemProxy)
        system.clearSystemProxy = own.clearSystemProxy;
    return system;
}
