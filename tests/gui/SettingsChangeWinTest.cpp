// Windows: a change of the user's decimal symbol reaches the running program through
// WM_SETTINGCHANGE: the thread locale is reset to the user's default and the separator read anew.
#include <windows.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "core/text/NumberText.h"
#include "gui/SettingsChangeFilter.h"

namespace {

std::string UserDecimalSymbol() {
    char buffer[8] = {};
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buffer, sizeof buffer);
    return buffer;
}

// Announces a change of the regional settings to the window, as Windows does to every top-level
// window after the user changed them.
void AnnounceSettingsChange(QWidget& window) {
    SendMessageA(reinterpret_cast<HWND>(window.winId()), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("intl"));
}

}  // namespace

class SettingsChangeWinTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        original_ = UserDecimalSymbol();
        QApplication::instance()->installNativeEventFilter(&filter_);
        window_.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window_));
    }

    void cleanupTestCase() {
        // The user's own setting back, and the program's separator with it.
        SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, original_.c_str());
        AnnounceSettingsChange(window_);
    }

    void aChangedDecimalSymbolTakesEffectAtTheAnnouncement() {
        QVERIFY(SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, ","));
        // Another thread locale meanwhile (e.g. set by a library): the announcement resets it.
        SetThreadLocale(MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT));
        korvat::SetLocaleDecimalSeparator('.');
        AnnounceSettingsChange(window_);
        QCOMPARE(korvat::LocaleDecimalSeparator(), ',');
        QCOMPARE(korvat::FormatFloatGeneral(1.5), std::string("1,5"));

        QVERIFY(SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, "."));
        AnnounceSettingsChange(window_);
        QCOMPARE(korvat::LocaleDecimalSeparator(), '.');
        QCOMPARE(korvat::FormatFloatGeneral(1.5), std::string("1.5"));
    }

    void otherMessagesLeaveTheSeparatorAlone() {
        QVERIFY(SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, ","));
        korvat::SetLocaleDecimalSeparator('.');
        SendMessageA(reinterpret_cast<HWND>(window_.winId()), WM_NULL, 0, 0);
        QCOMPARE(korvat::LocaleDecimalSeparator(), '.');
        QVERIFY(SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, "."));
    }

  private:
    std::string original_;
    korvat::gui::SettingsChangeFilter filter_;
    QWidget window_;
};

QTEST_MAIN(SettingsChangeWinTest)
#include "SettingsChangeWinTest.moc"
