#pragma once

// What the controller tests share: a profile the engine stand-in accepts, where that stand-in is,
// and limits small enough for tests.

#include "common/stand_ins.h"
#include "core/core_controller.h"
#include "core/engine_paths.h"
#include "models/vpn_profile.h"

#include <QDir>

#include <chrono>

namespace controller_fixture {

// The switches of the engine stand-in; tests clear them after each case.
inline const char *const kEngineSwitches[] = {"FAKE_ENGINE_LINES",
                                              "FAKE_ENGINE_EXIT_CODE",
                                              "FAKE_ENGINE_EXIT_AFTER_MS",
                                              "FAKE_ENGINE_API",
                                              "FAKE_ENGINE_TRAFFIC",
                                              "FAKE_ENGINE_TRAFFIC_LINES",
                                              "FAKE_ENGINE_TRAFFIC_MS",
                                              "FAKE_ENGINE_EXIT_AFTER_TRAFFIC_MS",
                                              "FAKE_ENGINE_SYNTHETIC_CONNECTIONS",
                                              "FAKE_ENGINE_RULESET_DELAY_MS",
                                              "FAKE_ENGINE_RULESET_FAIL",
                                              "FAKE_ENGINE_VERSION",
                                              "FAKE_ENGINE_UDP_BLOCKED",
                                              "FAKE_ENGINE_PROBE_MS"};

inline VpnProfile testProfile()
{
    VpnProfile p;
    p.name = QStringLiteral("Test");
    p.server = QStringLiteral("127.0.0.1");
    p.port = 443;
    p.uuid = QStringLiteral("11111111-2222-3333-4444-555555555555");
    p.flow = QStringLiteral("xtls-rprx-vision");
    p.sni = QStringLiteral("www.example.com");
    p.publicKey = QStringLiteral("dGFybi10ZXN0LXByb2ZpbGUtbm90LWEtcmVhbC1rZXk");
    p.shortId = QStringLiteral("ab12");
    p.fingerprint = QStringLiteral("chrome");
    return p;
}

// The engine stand-in, built next to the other tools.
inline QString engine()
{
    return stand_ins::engine();
}

inline CoreController::Timing fastTiming()
{
    using namespace std::chrono_literals;
    CoreController::Timing t;
    t.apiPollInterval = 20ms;
    t.apiTryLimit = 500ms;
    t.apiStartLimit = 10s; // only reached when a test means it; it shrinks it then
    t.killWait = 3s;
    t.requestLimit = 2s;
    t.exitAddressStepLimit = 2s;
    return t;
}

} // namespace controller_fixture
