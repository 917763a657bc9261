// Qt's own translations (file dialogs, message boxes, standard buttons) for the user's language.
#pragma once

#include <QLocale>
#include <QString>

namespace korvat::gui {

// Installs qtbase_<lang>.qm for locale into the application: first from the resources under
// ":/i18n/" (where a build embeds it), else from Qt's translations folder. Returns the file's
// path, or an empty text when neither holds one for the language (Qt's texts then stay English).
// Installing again replaces the earlier translation.
QString InstallQtTranslations(const QLocale& locale = QLocale::system());

}  // namespace korvat::gui
