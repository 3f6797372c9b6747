#pragma once

#include <QString>

// The engine connection as the screens see it; the order is part of the contract.
enum class CoreStatus { disconnected, connecting, connected, error };

// "CoreStatus." followed by the value's name.
QString coreStatusText(CoreStatus status);
