#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The development backend as a real process on a port it picks itself.
class DevBackend
{
public:
    explicit DevBackend(const QStringList &extra = {})
    {
        m_process.setProgram(qEnvironmentVariable("TARN_BIN_DIR") + QStringLiteral("/tarn-dev-backend"));
        m_process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + extra);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return;
        static const QRegularExpression ready(QStringLiteral(R"(^listening on 127\.0\.0\.1:(\d+)$)"));
        while (m_base.isEmpty() && m_process.waitForReadyRead(10000)) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                m_output += line + u'\n';
                const auto match = ready.match(line);
                if (match.hasMatch())
                    m_base = QStringLiteral("http://127.0.0.1:") + match.captured(1);
            }
        }
    }

    ~DevBackend()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    const QString &base() const { return m_base; }

    QString output()
    {
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_output;
    }

private:
    QProcess m_process;
    QString m_base;
    QString m_output;
};
