#pragma once

#include <QString>
#include <QTranslator>

#include <functional>

// Serves the text catalogue to QML: qsTrId("key") gives the key's text in the current language,
// the English text when that language lacks it, else the key; qsTrId("key", n) gives the form for the
// number n (see i18n::trCount). Placeholders are left for the screen to fill after the lookup.
class CatalogueTranslator : public QTranslator
{
    Q_OBJECT

public:
    // `language` names the current language at every lookup.
    explicit CatalogueTranslator(std::function<QString()> language, QObject *parent = nullptr);

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return false; }

private:
    std::function<QString()> m_language;
};
