#pragma once

#include "store.h"

#include <QString>

// The development backend's accounts, orders and redeem codes in one JSON file, so a demo keeps its
// accounts across restarts like a real service. Written whole after every change, atomically and
// readable by the user only (it holds session tokens).
namespace store_file {

// Fills the store from the file; a missing file is an empty store. False, with the reason, when
// the file does not read.
bool load(Store &store, const QString &path, QString *error);
// The store as the file holds it.
Json toJson(const Store &store);
bool save(const Store &store, const QString &path);

} // namespace store_file
