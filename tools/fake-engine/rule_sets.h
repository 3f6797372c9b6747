#pragma once

#include "engine_config.h"

class Outbounds;

// The remote rule sets the engine fetches while it starts (route/router.go), before its control
// API: each through its download outbound, five at a time; the first that fails cancels the rest,
// and a failure is fatal while the cache file does not hold the set (route/rule/rule_set_remote.go).
namespace rule_sets {

// Whether the cache file (here: one tag a line) holds every remote rule set.
bool cached(const EngineConfig &config);
void storeInCache(const EngineConfig &config);

// The error the start ends with, in the engine's words after "start service: ", or an empty
// text when every set arrives. `forcedFailure`: the download fails on every outbound.
QString startFailure(const EngineConfig &config, const Outbounds &outbounds, bool forcedFailure);

} // namespace rule_sets
