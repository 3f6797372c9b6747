#pragma once

// The engine stand-in connected through a controller of the benchmark's own ("Whole PC", so no
// system proxy is touched), for benchmarks that need real answers or real traffic.

#include "common/run_task.h"
#include "core/controller_fixture.h"
#include "core/core_controller.h"
#include "core/engine_paths.h"
#include "models/vpn_profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

class EngineSession
{
public:
    EngineSession()
    {
        CoreController::Options options;
        options.coreExe =
            stand_ins::engine(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
        options.system.isElevated = []() -> QCoro::Task<bool> { co_return true; };
        core = std::make_unique<CoreController>([](std::optional<int>) -> QCoro::Task<void> { co_return; },
                                                m_dir.filePath(QStringLiteral("data")), options);
    }
    ~EngineSession() { test_support::run(core->disconnect()); }

    // Connects; false (with the reason printed) when the engine did not come up.
    bool connect()
    {
        const VpnProfile p = controller_fixture::testProfile();
        try {
            test_support::run(core->connect(p, false, true));
        } catch (const std::exception &e) {
            qWarning("connect failed: %s", e.what());
            return false;
        }
        return core->status() == CoreStatus::connected;
    }

    std::unique_ptr<CoreController> core;

private:
    QTemporaryDir m_dir;
};
