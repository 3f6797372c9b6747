#pragma once

#include <QHash>
#include <QString>

// The parts of sing-box 1.13's configuration schema that the client writes: which keys each
// object may hold (from the engine's option types), and what the common keys hold.
namespace engine_schema {

namespace keys {
extern const char *const top;
extern const char *const log;
extern const char *const dns;
extern const char *const dialer;
extern const char *const rule;
extern const char *const dnsRule;
extern const char *const routeOptions;
extern const char *const resolve;
extern const char *const tun;
extern const char *const mixed;
extern const char *const vless;
extern const char *const hysteria2;
extern const char *const urltest;
extern const char *const direct;
extern const char *const tls;
extern const char *const route;
extern const char *const experimental;
extern const char *const cacheFile;
extern const char *const clashApi;
} // namespace keys

// What a key holds wherever it appears in the objects above.
enum class Kind { Text, Bool, Int, Port, Duration, Texts };

// The kind of every key whose meaning does not depend on where it stands.
const QHash<QString, Kind> &kinds();

} // namespace engine_schema
