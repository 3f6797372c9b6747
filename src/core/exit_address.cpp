#include "core/exit_address.h"

#include <nlohmann/json.hpp>

std::optional<QString> exitAddressFromAnswer(const QByteArray &body)
{
    const auto document = nlohmann::json::parse(body.cbegin(), body.cend(), nullptr, false);
    if (!document.is_object())
        return std::nullopt;
    const auto ip = document.find("ip");
    if (ip == document.end() || !ip->is_string())
        return std::nullopt;
    return QString::fromStdString(ip->get<std::string>());
}
