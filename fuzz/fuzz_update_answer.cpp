// The update check's answer: the first line is the backend's base address (empty: none), the rest
// the answer's JSON. Its version is compared with ours and its link resolved against the base.
#include "fuzz_support.h"

#include "app_state/link_policy.h"
#include "app_state/versions.h"

#include <nlohmann/json.hpp>

#include <QUrl>

namespace {

QString textAt(const nlohmann::ordered_json &answer, const char *key)
{
    const auto value = answer.find(key);
    if (value == answer.end() || !value->is_string())
        return QString();
    return QString::fromStdString(value->get<std::string>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto [baseLine, body] = fuzz_support::headerAndBody(fuzz_support::bytes(data, size));
    const auto answer = nlohmann::ordered_json::parse(body.cbegin(), body.cend(), nullptr, false);
    if (!answer.is_object())
        return 0;
    const QString version = textAt(answer, "version");
    const QString link = textAt(answer, "windows");

    // An order: never newer than itself, never both ways round.
    const QString ours = QString::fromLatin1(versions::kAppVersion);
    if (versions::isNewer(version, version))
        fuzz_support::fail();
    if (versions::isNewer(version, ours) && versions::isNewer(ours, version))
        fuzz_support::fail();

    // A link is offered only when it is safe, whatever the base.
    const std::optional<QString> base =
        baseLine.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromUtf8(baseLine));
    const std::optional<QString> resolved = link_policy::resolveUpdateLink(base, link);
    if (resolved && !link_policy::isSafeAddress(QUrl(*resolved)))
        fuzz_support::fail();
    return 0;
}
