// Short and long hints of controls and actions.
#include "gui/Hints.h"

#include <QAction>
#include <QWidget>

#include "core/text/TextOps.h"
#include "gui/GbkText.h"

namespace korvat::gui {

// section(…, 0, 0) takes the field before the first '|'; with no '|' that field is the whole hint.
QString ShortHintPart(const QString& hint) { return hint.section(QLatin1Char('|'), 0, 0); }

// The round trip through GBK bytes lets the core's character-wise search run; a character GBK
// cannot hold comes back as '?'.
QString LongHintPart(const QString& hint) { return FromGbk(korvat::LongHintPart(ToGbk(hint))); }

void SetHint(QWidget* widget, const QString& hint) {
    widget->setToolTip(ShortHintPart(hint));
    widget->setStatusTip(hint);
}

void SetHint(QAction* action, const QString& hint) {
    action->setToolTip(ShortHintPart(hint));
    action->setStatusTip(hint);
}

void SetHelpContext(QObject* object, int context) { object->setProperty("helpContext", context); }

}  // namespace korvat::gui
