// Qt's own translations: the embedded copy first, then the one installed with Qt.
#include "gui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace korvat::gui {

QString InstallQtTranslations(const QLocale& locale) {
    // The static pointer lasts between calls, so the translator installed last can be removed and
    // deleted when a later call installs another.
    static QTranslator* installed = nullptr;
    auto translator = std::make_unique<QTranslator>();
    for (const QString& folder :
         {QStringLiteral(":/i18n/"), QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QLatin1Char('/')}) {
        if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) continue;
        // The old translator goes only after a new one has loaded, so a call that finds none
        // leaves it in place; the unused new translator is then freed by its unique_ptr.
        if (installed) {
            QCoreApplication::removeTranslator(installed);
            delete installed;
        }
        installed = translator.release();
        QCoreApplication::installTranslator(installed);
        return installed->filePath();
    }
    return {};
}

}  // namespace korvat::gui
