#include "ui/catalogue_translator.h"

#include "i18n/catalogue.h"

CatalogueTranslator::CatalogueTranslator(std::function<QString()> language, QObject *parent)
    : QTranslator(parent)
    , m_language(std::move(language))
{}

QString CatalogueTranslator::translate(const char *context, const char *sourceText, const char *, int n) const
{
    // qsTrId comes without a context; texts of Qt's own components carry one and stay as they are.
    if ((context && *context) || !sourceText || !*sourceText)
        return QString();
    const QString key = QString::fromUtf8(sourceText);
    // qsTrId("key", count) passes the count; without one Qt passes -1.
    return n >= 0 ? i18n::trCount(m_language(), key, n) : i18n::tr(m_language(), key);
}
