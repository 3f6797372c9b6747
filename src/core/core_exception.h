#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

// A failure of the engine controller that the user can act on: `core_missing`, `needs_admin`
// or `core_failed`, with an optional detail for the log screen.
class CoreException : public std::runtime_error
{
public:
    explicit CoreException(QString code, std::optional<QString> detail = std::nullopt);

    const QString &code() const { return m_code; }
    const std::optional<QString> &detail() const { return m_detail; }

    // CoreException(code) or CoreException(code: detail)
    QString toString() const;

private:
    QString m_code;
    std::optional<QString> m_detail;
};
