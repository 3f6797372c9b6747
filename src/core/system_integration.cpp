#include "core/system_integration.h"

#include <stdexcept>

#if __has_include("windows/system_proxy.h") && __has_include("windows/admin_rights.h")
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
#else
// Without the Windows module there is no proxy to point and no elevation to have.
SystemIntegration SystemIntegration::platform()
{
    SystemIntegration system;
    system.isElevated = []() -> QCoro::Task<bool> { co_return false; };
    system.setSystemProxy = [](int) -> QCoro::Task<void> {
        throw std::runtime_error("the system proxy cannot be set in this build");
        co_return;
    };
    system.clearSystemProxy = [](int) -> QCoro::Task<void> { co_return; };
    return system;
}
#endif
