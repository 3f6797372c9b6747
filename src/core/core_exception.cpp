#include "core/core_exception.h"

namespace {

QString textForm(const QString &code, const std::optional<QString> &detail)
{
    QString text = QStringLiteral("CoreException(") + code;
    if (detail)
        text += QStringLiteral(": ") + *detail;
    return text + QLatin1Char(')');
}

} // namespace

CoreException::CoreException(QString code, std::optional<QString> detail)
    : std::runtime_error(textForm(code, detail).toStdString())
    , m_code(std::move(code))
    , m_detail(std::move(detail))
{}

QString CoreException::toString() const
{
    return textForm(m_code, m_detail);
}
