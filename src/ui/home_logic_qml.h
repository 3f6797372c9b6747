#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The home screen's decisions (home_logic.h) for QML, taking what AppState gives QML: `status` as
// its text, `user` as its map, `plans` as a list of maps, `daysLeft` as a number or null.
class HomeLogic : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit HomeLogic(QObject *parent = nullptr);

    // "premium", "trial" or "expired"; empty without a user.
    Q_INVOKABLE static QString planState(const QVariant &user);
    Q_INVOKABLE static QString trialTitle(const QString &lang, const QVariant &daysLeft);
    // Empty when no plan gives a price.
    Q_INVOKABLE static QString trialPriceLine(const QString &lang, const QVariantList &plans);
    // Empty without a user or an expiry date.
    Q_INVOKABLE static QString planExpiryLine(const QString &lang, const QVariant &user,
                                              const QVariant &daysLeft);
    Q_INVOKABLE static int tileColumns(qreal width);
    Q_INVOKABLE static qreal tileWidth(qreal width);
    Q_INVOKABLE static bool togglesAcceptTaps(const QString &status);
    // "toggle", "refreshAccount" or "none".
    Q_INVOKABLE static QString connectTap(const QString &status, bool canConnect, bool busy);
    Q_INVOKABLE static QString connectButtonName(const QString &lang, const QString &status);
    // Empty when there is nothing to say.
    Q_INVOKABLE static QString errorLine(const QString &lang, const QString &error, const QString &status,
                                         bool stoppedUnexpectedly = false);
    // The status line's catalogue key.
    Q_INVOKABLE static QString statusKey(const QString &status, bool stoppedUnexpectedly);
    Q_INVOKABLE static QString formatBytes(double bytes, bool perSecond = false);
    Q_INVOKABLE static QString formatDuration(double milliseconds);
};
