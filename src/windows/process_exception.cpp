/*
 * Builds the one-line what() text from the command and its error, and keeps the parts for the
 * accessors.
 */
#include "windows/process_exception.h"

namespace {

std::string describe(const QString &program, const QStringList &arguments, const QString &message)
{
    QString text = program;
    for (const QString &argument : arguments)
        text += QLatin1Char(' ') + argument;
    return (text + QStringLiteral(" failed: ") + message.trimmed()).toStdString();
}

} // namespace

// The base is initialised before the members, so describe reads the arguments before they are
// moved from.
ProcessException::ProcessException(QString program, QStringList arguments, QString message)
    : std::runtime_error(describe(program, arguments, message))
    , m_program(std::move(program))
    , m_arguments(std::move(arguments))
    , m_message(std::move(message))
{}
