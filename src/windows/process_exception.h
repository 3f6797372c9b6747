#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

// A Windows command that failed: which program, with which arguments, and what it said.
class ProcessException : public std::runtime_error
{
public:
    ProcessException(QString program, QStringList arguments, QString message);

    const QString &program() const { return m_program; }
    const QStringList &arguments() const { return m_arguments; }
    // The command's standard-error text (or why it could not run at all).
    const QString &message() const { return m_message; }

private:
    QString m_program;
    QStringList m_arguments;
    QString m_message;
};
