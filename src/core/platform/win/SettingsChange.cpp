// WM_SETTINGCHANGE and the thread locale on Windows.
#include "core/platform/SettingsChange.h"

#include <windows.h>

namespace korvat::platform {

bool IsSettingsChangeMessage(const void* nativeMessage) {
    const MSG* message = static_cast<const MSG*>(nativeMessage);
    return message != nullptr && message->message == WM_SETTINGCHANGE;
}

void ResetLocaleToUserDefault() { SetThreadLocale(GetUserDefaultLCID()); }

}  // namespace korvat::platform
