// korvat: the desktop program. Starts the application with the main window; with --screenshot it
// photographs its windows after a run over a given table and ends.
#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <clocale>
#include <exception>

#include "core/text/NumberText.h"
#include "gui/GbkText.h"
#include "gui/Look.h"
#include "gui/ScreenshotMode.h"
#include "gui/SettingsChangeFilter.h"
#include "gui/TfrmMain.h"

int main(int argc, char** argv) {
    using namespace korvat::gui;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KORVAT"));
    QApplication::setApplicationVersion(QStringLiteral(KORVAT_VERSION_TEXT));
    // The C library starts in the "C" locale, so LC_NUMERIC is taken from the environment before
    // the decimal separator is refreshed.
    std::setlocale(LC_NUMERIC, "");
    korvat::RefreshLocaleDecimalSeparator();
    // A change of the regional settings takes effect from the next conversion on.
    SettingsChangeFilter settingsChange;
    // Installed before any window exists, so regional-settings changes are seen for the whole run.
    app.installNativeEventFilter(&settingsChange);
    ApplyLook(app);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("KORVAT: Kingdee K3 voucher tables (.dbf) to Jinsuanpan import files (.dat)"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption settingsOption(
        QStringLiteral("settings"),
        QStringLiteral(
            "The settings file (default: beside the program, korvat.ini); its folder takes the working copy."),
        QStringLiteral("file"));
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshot"),
        QStringLiteral("Open --open's table, run it, save PNG pictures into folder, quit."), QStringLiteral("folder"));
    const QCommandLineOption openOption(QStringLiteral("open"), QStringLiteral("The table for --screenshot."),
                                        QStringLiteral("table"));
    parser.addOptions({settingsOption, screenshotOption, openOption});
    // Handles --help and --version itself and ends the program on an unknown option, before any
    // window is built.
    parser.process(app);

    try {
        // Screenshot mode returns its own exit code and never opens the main window; unset
        // --settings and --open arrive as empty strings.
        if (parser.isSet(screenshotOption)) {
            ScreenshotRequest request;
            request.settingsPath = parser.value(settingsOption);
            request.sourceTable = parser.value(openOption);
            request.outputFolder = parser.value(screenshotOption);
            return RunScreenshotMode(request);
        }
        MainWindowOptions options;
        // Only an explicit --settings replaces the default, and here the value goes through
        // ToFileSystem, unlike in the screenshot branch.
        if (parser.isSet(settingsOption)) options.settingsPath = ToFileSystem(parser.value(settingsOption));
        TfrmMain window(options);
        window.show();
        // Blocks until the application quits; its result is not used, so this path returns 0.
        app.exec();
    } catch (const std::exception& error) {
        // An exception from the window's construction or the event loop ends in one critical box
        // instead of escaping main.
        QMessageBox::critical(nullptr, QStringLiteral("KORVAT"), ErrorText(error));
    } catch (...) {
        QMessageBox::critical(nullptr, QStringLiteral("KORVAT"), QString());
    }
    return 0;
}
