#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The answer of a public "what is my address" service: a JSON object whose "ip" is text. Anything
// else gives none; it never throws.
std::optional<QString> exitAddressFromAnswer(const QByteArray &body);
