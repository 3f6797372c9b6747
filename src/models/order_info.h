#pragma once

#include <nlohmann/json.hpp>

#include <QString>

// One payment order: the exact amount (fen) and the note the payer must add.
struct OrderInfo
{
    qint64 id = 0;
    int amountCents = 0;
    QString method;
    QString note;
    QString status;
    bool claimed = false;

    static OrderInfo fromJson(const nlohmann::ordered_json &object);

    bool paid() const { return status == u"paid"; }

    bool operator==(const OrderInfo &) const = default;
};
