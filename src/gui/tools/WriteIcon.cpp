// korvat-icon FILE.ico: writes the program's icon, drawn in code, as the Windows icon file that the
// Windows build links into korvat.exe (src/gui/resources/korvat.ico). Run it again when the
// picture changes; a test compares the stored file with the picture.
#include <QApplication>
#include <QFile>
#include <QTextStream>

#include "gui/Look.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2) {
        QTextStream(stderr) << "usage: korvat-icon FILE.ico\n";
        return 2;
    }
    QFile file(arguments[1]);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(korvat::gui::ProgramIconFile()) < 0) {
        QTextStream(stderr) << "korvat-icon: cannot write " << arguments[1] << ": " << file.errorString() << '\n';
        return 1;
    }
    return 0;
}
