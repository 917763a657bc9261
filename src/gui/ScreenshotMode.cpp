// Screenshot mode: the program drives itself through an open and a run, then photographs its windows.
#include "gui/ScreenshotMode.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QTextStream>
#include <QThread>

#include "gui/GbkText.h"
#include "gui/TfrmAbout.h"
#include "gui/TfrmMain.h"
#include "gui/TfrmOption.h"
#include "gui/WindowServices.h"

namespace korvat::gui {
namespace {

// Answers the dialogs as a user would: the given table to open, the output folder to save into.
class ScriptedServices : public WindowServices {
  public:
    explicit ScriptedServices(const ScreenshotRequest& request) : request_(request) {}
    std::optional<QString> AskFile(QWidget*, const FileDialogRequest& ask) override {
        if (ask.mode == FileDialogRequest::Mode::Save) return QDir(request_.outputFolder).filePath(ask.fileName);
        return request_.sourceTable;
    }
    int ShowModal(QDialog& dialog) override { return dialog.result(); }
    void OpenUrl(const QUrl&) override {}
    void ShowError(QWidget*, const QString& text) override {
        QTextStream(stderr) << "korvat: " << text << '\n';
        failed = true;
    }
    bool TrayAvailable() const override { return false; }
    bool failed = false;

  private:
    const ScreenshotRequest& request_;
};

void Settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

bool Save(const QPixmap& picture, const QString& folder, const QString& name) {
    const QString path = QDir(folder).filePath(name);
    const bool saved = picture.save(path, "PNG");
    QTextStream(saved ? stdout : stderr) << (saved ? "written: " : "cannot write: ") << path << '\n';
    return saved;
}

// A window and its title bar as the desktop would frame it (offscreen windows have no frame).
QPixmap Framed(QWidget& window) {
    const QPixmap inner = window.grab();
    const int title = 28;
    QPixmap framed(inner.width() + 2, inner.height() + title + 1);
    framed.fill(QColor(0x8a, 0x99, 0xa8));
    QPainter painter(&framed);
    painter.fillRect(QRect(1, 1, inner.width(), title - 1), QColor(0xe4, 0xe9, 0xef));
    painter.drawPixmap(1, 1 + 3, window.windowIcon().pixmap(20, 20));
    painter.setPen(QColor(0x1d, 0x2b, 0x3a));
    painter.drawText(QRect(28, 1, inner.width() - 30, title - 1), Qt::AlignVCenter | Qt::AlignLeft,
                     window.windowTitle());
    painter.drawPixmap(1, title, inner);
    return framed;
}

}  // namespace

int RunScreenshotMode(const ScreenshotRequest& request) {
    QDir().mkpath(request.outputFolder);
    ScriptedServices services(request);
    MainWindowOptions options;
    options.settingsPath = ToFileSystem(request.settingsPath);
    options.services = &services;
    bool ok = true;
    {
        TfrmMain window(options);
        window.show();
        Settle(200);
        window.FileOpenExecute();
        window.FileSaveExecute();
        Settle(300);
        ok &= Save(Framed(window), request.outputFolder, QStringLiteral("main-window.png"));

        // The File menu open over the window, its first item's long hint in the status bar.
        if (QMenu* file = window.menuBar()->findChild<QMenu*>(QStringLiteral("mnuFile"))) {
            window.ApplicationHint(window.findChild<QAction*>(QStringLiteral("FileSave"))->statusTip());
            QPixmap shot = Framed(window);
            file->adjustSize();
            const QPixmap menu = file->grab();
            QPainter painter(&shot);
            const QPoint at = window.menuBar()->actionGeometry(file->menuAction()).bottomLeft() + QPoint(1, 28 + 1);
            painter.drawPixmap(at, menu);
            painter.end();
            ok &= Save(shot, request.outputFolder, QStringLiteral("main-menu.png"));
        }

        {
            TfrmOption dialog(window.State(), services, &window);
            dialog.show();
            Settle(200);
            ok &= Save(Framed(dialog), request.outputFolder, QStringLiteral("options-dialog.png"));
            dialog.reject();
        }
        {
            TfrmAbout about(services, &window);
            about.show();
            Settle(200);
            ok &= Save(Framed(about), request.outputFolder, QStringLiteral("about-box.png"));
            about.reject();
        }
        window.close();
    }
    return ok && !services.failed ? 0 : 1;
}

}  // namespace korvat::gui
