#pragma once

#include <QCoro/QCoroTask>

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

// The development backend (tarn-dev-backend) as a child process on a port it picks itself, with its
// development-only controls: e-mail codes, settling orders, redeem codes, ending an account's access.
// For tools and tests that drive the real application against it.
class DevBackendProcess
{
public:
    // Starts build/bin/tarn-dev-backend from `binDir` with extra arguments and waits until it listens.
    DevBackendProcess(const QString &binDir, const QStringList &extra = {});
    ~DevBackendProcess();

    DevBackendProcess(const DevBackendProcess &) = delete;
    DevBackendProcess &operator=(const DevBackendProcess &) = delete;

    // "http://127.0.0.1:<port>", empty when it did not come up.
    const QString &base() const { return m_base; }
    // What it printed so far (codes, orders paid).
    QString output();

    QCoro::Task<std::optional<QString>> codeFor(QString email);
    QCoro::Task<bool> payOrder(qint64 orderId);
    QCoro::Task<bool> rejectOrder(qint64 orderId);
    QCoro::Task<bool> createRedeemCode(QString code, QString plan, int days);
    QCoro::Task<bool> expireAccount(QString email);
    // Signs the account in from another device, as another client would.
    QCoro::Task<bool> signInElsewhere(QString email, QString password, QString deviceName);

private:
    QCoro::Task<std::optional<QJsonObject>> call(QByteArray method, QString path, QJsonObject body = {});

    QProcess m_process;
    QString m_base;
    QString m_output;
    QNetworkAccessManager m_http;
};
