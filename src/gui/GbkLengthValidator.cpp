// GbkLengthValidator: at most maxBytes GBK bytes, and only characters GBK can hold.
#include "gui/GbkLengthValidator.h"

#include "gui/GbkText.h"

namespace korvat::gui {

GbkLengthValidator::GbkLengthValidator(int maxBytes, QObject* parent) : QValidator(parent), maxBytes_(maxBytes) {}

QValidator::State GbkLengthValidator::validate(QString& input, int&) const {
    if (!GbkCanHold(input)) return Invalid;
    return GbkByteCount(input) <= maxBytes_ ? Acceptable : Invalid;
}

}  // namespace korvat::gui
