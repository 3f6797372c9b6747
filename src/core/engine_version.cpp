#include "core/engine_version.h"

#include <nlohmann/json.hpp>

#include <QVersionNumber>

namespace engine_version {

namespace {

constexpr auto kMinimum = "1.13.0";
constexpr auto kPrefix = "sing-box ";
// Longer than any real version text; a longer one is not read at all.
constexpr qsizetype kMaxVersionLength = 64;

// The number and whether a pre-release or build suffix follows it; none for anything else.
std::optional<std::pair<QVersionNumber, bool>> parse(const QString &text)
{
    qsizetype suffix = 0;
    const QVersionNumber number = QVersionNumber::fromString(text, &suffix);
    if (number.segmentCount() < 2 || !text.at(0).isDigit())
        return std::nullopt;
    const QStringView rest = QStringView(text).mid(suffix);
    if (!rest.isEmpty() && !rest.startsWith(u'-') && !rest.startsWith(u'+'))
        return std::nullopt;
    return std::pair{number, rest.startsWith(u'-')};
}

} // namespace

QString minimum()
{
    return QString::fromLatin1(kMinimum);
}

std::optional<QString> read(const QByteArray &body)
{
    const auto json = nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    const auto version = json.find("version");
    if (version == json.end() || !version->is_string())
        return std::nullopt;
    QString text = QString::fromStdString(version->get<std::string>());
    if (!text.startsWith(QLatin1String(kPrefix)))
        return std::nullopt;
    text = text.mid(qsizetype(std::char_traits<char>::length(kPrefix)));
    if (text.isEmpty() || text.size() > kMaxVersionLength || !parse(text))
        return std::nullopt;
    return text;
}

bool isSupported(const QString &version)
{
    const auto parsed = parse(version);
    if (!parsed)
        return false;
    const QVersionNumber needed = QVersionNumber::fromString(QLatin1String(kMinimum));
    const auto &[number, preRelease] = *parsed;
    const QVersionNumber release(number.segments().mid(0, 3));
    return release > needed || (release == needed && !preRelease);
}

bool isRuleSetFailure(const QString &line)
{
    // One failed rule set reads "start service: initialize rule-set[0]: …"; with several the
    // engine stops at the first failure and joins what each one ended with in parentheses,
    // "start service: (initialize rule-set[0]: … | initialize rule-set[1]: … context canceled)".
    return line.contains(QLatin1String("FATAL")) &&
           (line.contains(QLatin1String("start service: initialize rule-set[")) ||
            line.contains(QLatin1String("start service: (initialize rule-set[")));
}

} // namespace engine_version
