// Watches the window system's messages for the announcement that the system's settings changed
// and hands it to the core, which reads the user's decimal separator anew.
#pragma once

#include <QAbstractNativeEventFilter>

namespace korvat::gui {

class SettingsChangeFilter : public QAbstractNativeEventFilter {
  public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
};

}  // namespace korvat::gui
