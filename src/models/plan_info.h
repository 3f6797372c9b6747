#pragma once

#include <nlohmann/json.hpp>

#include <QString>

// One purchasable plan; the price is in fen.
struct PlanInfo
{
    QString id;
    int days = 0;
    int priceCents = 0;
    bool popular = false;

    static PlanInfo fromJson(const nlohmann::ordered_json &object);

    bool operator==(const PlanInfo &) const = default;
};
