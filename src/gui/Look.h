// The program's look: palette, style sheet, the background picture and the program's icon, all
// drawn in code so the program carries no image files.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QPixmap>
#include <QSize>

class QApplication;

namespace korvat::gui {

// A light, flat palette with a blue accent and the style sheet of the windows.
void ApplyLook(QApplication& app);

// The main window's background: a calm blue gradient with the product's name.
QPixmap BackgroundPicture(QSize size);

// The program's picture (About box) and icon (windows, notification area).
QPixmap ProgramPicture(int side);
QIcon ProgramIcon();
// The same picture as a Windows icon file (.ico) holding PNG images of 16 to 256 pixels, for the
// program file's icon resource.
QByteArray ProgramIconFile();

}  // namespace korvat::gui
