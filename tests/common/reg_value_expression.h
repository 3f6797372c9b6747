#pragma once

#include <QRegularExpression>
#include <QString>

#include <optional>

// The regular expression the `reg query` listing was read with before it was read by hand: the
// reference the reader must agree with, in the tests and the fuzz target.
inline std::optional<QString> regValueByExpression(const QString &name, const QString &text)
{
    const QRegularExpression pattern(QStringLiteral("^[ \\t]+") + QRegularExpression::escape(name) +
                                         QStringLiteral("[ \\t]+REG_[A-Z_]+(?:[ \\t]([^\\r\\n]*))?\\r?$"),
                                     QRegularExpression::MultilineOption |
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).trimmed();
}
