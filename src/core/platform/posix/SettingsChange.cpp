// Linux has no settings-change message; the numeric locale comes from the environment.
#include "core/platform/SettingsChange.h"

#include <clocale>

namespace korvat::platform {

bool IsSettingsChangeMessage(const void*) { return false; }

void ResetLocaleToUserDefault() { std::setlocale(LC_NUMERIC, ""); }

}  // namespace korvat::platform
