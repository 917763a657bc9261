// Changes of the user's regional settings while the program runs. Windows announces them with a
// WM_SETTINGCHANGE message to every top-level window; a program that reads locale facts through its
// thread locale resets that to the user's default before reading them again.
#pragma once

namespace korvat::platform {

// True when nativeMessage (the window system's own message: a MSG on Windows) announces a change
// of the system's settings. Always false where there is no such message.
bool IsSettingsChangeMessage(const void* nativeMessage);

// Makes the locale facts read from now on follow the user's current settings: on Windows the
// calling thread's locale becomes the user's default locale; elsewhere the C library's numeric
// locale is taken from the environment again.
void ResetLocaleToUserDefault();

}  // namespace korvat::platform
