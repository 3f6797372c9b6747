/*
 * Logs the untranslated reason, then shows it beneath a translated headline in a modal box, which
 * needs an existing QApplication.
 */
#include "app/start_failure.h"

#include "i18n/catalogue.h"

#include <QMessageBox>

int reportStartFailure(const QString &lang, const QString &reason)
{
    qCritical("Tarn VPN cannot start: %s", qPrintable(reason));
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tarn VPN"),
                    i18n::tr(lang, QStringLiteral("start_failed")), QMessageBox::Ok);
    box.setInformativeText(reason);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return 1;
}
