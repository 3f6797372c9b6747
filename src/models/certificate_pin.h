#pragma once

#include <QString>

#include <optional>

// The Hysteria2 server's pin: the SHA-256 of its certificate's public key. Servers hand it out
// as 64 hex digits or as base64; the engine takes only base64 of the 32 bytes (hex read as
// base64 still loads, as 48 wrong bytes, and every handshake then fails).
namespace certificate_pin {

// The pin as padded standard base64, from 64 hex digits (either case) or from base64 of exactly
// 32 bytes with or without its padding. None for anything else.
std::optional<QString> toBase64(const QString &text);

} // namespace certificate_pin
