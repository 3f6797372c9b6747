#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

// The failure of a backend request: a short code and, when an HTTP answer carried it, the status.
class ApiException : public std::exception
{
public:
    explicit ApiException(QString code, std::optional<int> status = std::nullopt);

    const QString &code() const { return m_code; }
    std::optional<int> status() const { return m_status; }

    // "ApiException(code, status)", the status written as null when there is none.
    QString toString() const;
    const char *what() const noexcept override { return m_text.c_str(); }

private:
    QString m_code;
    std::optional<int> m_status;
    std::string m_text;
};
