// The settings-change announcement: Windows sends WM_SETTINGCHANGE to every top-level window.
#include "gui/SettingsChangeFilter.h"

#include <QByteArray>

#include "core/platform/SettingsChange.h"
#include "core/text/NumberText.h"

namespace korvat::gui {

bool SettingsChangeFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType == "windows_generic_MSG" && platform::IsSettingsChangeMessage(message)) {
        TakeSystemSettingsChange();
    }
    return false;  // the message goes on to Qt as before
}

}  // namespace korvat::gui
