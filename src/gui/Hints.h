// Hints of controls and actions: "short|long". The short part is the tooltip; the whole hint is
// the status tip, whose long part the main window shows in its first status panel.
#pragma once

#include <QString>

class QAction;
class QObject;
class QWidget;

namespace korvat::gui {

// The text before the first '|', or the whole hint when it has none.
QString ShortHintPart(const QString& hint);
// The text after the first '|' (the core's LongHintPart over the GBK text).
QString LongHintPart(const QString& hint);

void SetHint(QWidget* widget, const QString& hint);
void SetHint(QAction* action, const QString& hint);

// The help context a control or action would open in the help file, kept as the property
// "helpContext" (the help file itself is not part of the program).
void SetHelpContext(QObject* object, int context);

}  // namespace korvat::gui
