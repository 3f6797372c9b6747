#pragma once

#include <QtGlobal>

#include <utility>
#include <vector>

// Starts (milliseconds since the epoch) with their places, newest first; equal starts keep the order
// of their places. The connections screen and the list reader order thousands this way each second.
void sortNewestFirst(std::vector<std::pair<qint64, size_t>> &order);
