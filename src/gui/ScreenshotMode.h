// Screenshot mode: opens a source table, runs the processing, and saves pictures of the main
// window, the options dialog and the About box as PNG files. Used by scripts/screenshots.sh.
#pragma once

#include <QString>

namespace korvat::gui {

struct ScreenshotRequest {
    QString settingsPath;  // the settings file
    QString sourceTable;   // the .dbf to open
    QString outputFolder;  // receives the PNG files and the import file
};

// Returns the program's exit code: 0 when every picture was written.
int RunScreenshotMode(const ScreenshotRequest& request);

}  // namespace korvat::gui
