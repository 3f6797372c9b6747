#include "api/api_exception.h"

ApiException::ApiException(QString code, std::optional<int> status)
    : m_code(std::move(code))
    , m_status(status)
    , m_text(toString().toStdString())
{}

QString ApiException::toString() const
{
    return QStringLiteral("ApiException(%1, %2)")
        .arg(m_code, m_status ? QString::number(*m_status) : QStringLiteral("null"));
}
