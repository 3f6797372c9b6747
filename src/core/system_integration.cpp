#include "core/system_integration.h"

#include "windows/admin_rights.h"
#include "windows/system_proxy.h"

SystemIntegration SystemIntegration::platform()
{
    SystemIntegration system;
    system.isElevated = []() { return ::isElevated(); };
    system.setSystemProxy = [](int port) { return ::setSystemProxy(port); };
    system.clearSystemProxy = [](int port) { return ::clearSystemProxy(port); };
    return system;
}

SystemIntegration SystemIntegration::completed() const
{
    SystemIntegration system = *this;
    const SystemIntegration own = platform();
    if (!system.isElevated)
        system.isElevated = own.isElevated;
    if (!system.setSystemProxy)
        system.setSystemProxy = own.setSystemProxy;
    if (!system.clearSystemProxy)
        system.clearSystemProxy = own.clearSystemProxy;
    return system;
}
