// Screenshot mode: the program drives itself through an open and a run, then photographs its windows.
#include "gui/ScreenshotMode.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include "gui/GbkText.h"
#include "gui/TfrmAbout.h"
#include "gui/TfrmMain.h"
#include "gui/TfrmOption.h"
#include "gui/WindowServices.h"

namespace korvat::gui {
namespace {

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

// A copy of a dBase table with its records repeated until it holds at least minRecords, so that
// its open lasts long enough to be photographed. Header: record count (uint32 LE) at 4, header
// length (uint16 LE) at 8, record length (uint16 LE) at 10. Empty text when the table cannot be read.
QString RepeatedTable(const QString& table, const QString& folder, int minRecords) {
    QFile in(table);
    if (!in.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = in.readAll();
    if (bytes.size() < 32) return {};
    const auto* raw = reinterpret_cast<const uchar*>(bytes.constData());
    const quint32 count = qFromLittleEndian<quint32>(raw + 4);
    const quint16 headerLength = qFromLittleEndian<quint16>(raw + 8);
    const quint16 recordLength = qFromLittleEndian<quint16>(raw + 10);
    const qint64 recordBytes = qint64(count) * recordLength;
    if (count == 0 || recordLength == 0 || headerLength + recordBytes > bytes.size()) return {};
    const int copies = int((minRecords + count - 1) / count);
    QByteArray header = bytes.left(headerLength);
    qToLittleEndian<quint32>(count * quint32(copies), reinterpret_cast<uchar*>(header.data()) + 4);
    const QString path = QDir(folder).filePath(QFileInfo(table).fileName());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return {};
    out.write(header);
    const QByteArray records = bytes.mid(headerLength, recordBytes);
    for (int i = 0; i < copies; ++i) out.write(records);
    out.write("\x1A", 1);
    return path;
}

// A copy of the sample table whose first record's FDEBIT holds another amount, so that its voucher
// no longer balances. Field descriptors: 32 bytes each from offset 32 (name at 0, length at 16),
// ended by 0x0D; a record is its deletion flag and then the fields in order.
QString UnbalancedTable(const QString& table, const QString& folder) {
    QFile in(table);
    if (!in.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = in.readAll();
    if (bytes.size() < 32) return {};
    const auto* raw = reinterpret_cast<const uchar*>(bytes.constData());
    const quint16 headerLength = qFromLittleEndian<quint16>(raw + 8);
    int offset = 1;
    for (int at = 32; at + 32 <= headerLength && bytes[at] != '\x0D'; at += 32) {
        const QByteArray name = bytes.mid(at, 11).split('\0').first();
        const int length = raw[at + 16];
        if (name == "FDEBIT") {
            const QByteArray amount = QByteArray("12345.67").rightJustified(length, ' ', true);
            if (headerLength + offset + length > bytes.size()) return {};
            bytes.replace(headerLength + offset, length, amount);
            const QString path = QDir(folder).filePath(QStringLiteral("unbalanced-") + QFileInfo(table).fileName());
            QFile out(path);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return {};
            return path;
        }
        offset += length;
    }
    return {};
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

// Answers the dialogs as a user would: the given table to open, the output folder to save into.
class ScriptedServices : public WindowServices {
  public:
    explicit ScriptedServices(const ScreenshotRequest& request) : request_(request) {}
    std::optional<QString> AskFile(QWidget* parent, const FileDialogRequest& ask) override {
        if (ask.mode == FileDialogRequest::Mode::Save) return QDir(request_.outputFolder).filePath(ask.fileName);
        if (!openDialogTaken_) {
            // The open dialog as the request sets it up, in the sample's folder with the sample
            // chosen. Qt's own dialog: a native one (Windows) cannot be photographed by the program.
            openDialogTaken_ = true;
            FileDialogRequest shown = ask;
            shown.directory = QFileInfo(request_.sourceTable).absolutePath();
            QFileDialog dialog(parent);
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            ConfigureFileDialog(dialog, shown);
            dialog.selectFile(QFileInfo(request_.sourceTable).fileName());
            dialog.resize(760, 420);
            dialog.show();
            Settle(400);
            pictures &= Save(Framed(dialog), request_.outputFolder, QStringLiteral("open-dialog.png"));
            dialog.reject();
        }
        return request_.sourceTable;
    }
    // The preview is photographed while it is shown; other dialogs are answered at once.
    int ShowModal(QDialog& dialog) override {
        if (dialog.objectName() == QStringLiteral("frmPreview")) {
            dialog.show();
            Settle(300);
            pictures &= Save(Framed(dialog), request_.outputFolder, QStringLiteral("preview.png"));
            dialog.reject();
        }
        return dialog.result();
    }
    // The question before an unbalanced table is written: photographed, then answered 取消.
    bool Ask(QWidget* parent, const QString& title, const QString& text, const QString& yes,
             const QString& no) override {
        QPushButton* yesButton = nullptr;
        const std::unique_ptr<QMessageBox> box = MakeQuestionBox(parent, title, text, yes, no, &yesButton);
        box->show();
        Settle(300);
        pictures &= Save(Framed(*box), request_.outputFolder, QStringLiteral("unbalanced-question.png"));
        asked = true;
        box->reject();
        return false;
    }
    bool OpenUrl(const QUrl&) override { return true; }
    void ShowError(QWidget*, const QString& text) override {
        QTextStream(stderr) << "korvat: " << text << '\n';
        failed = true;
    }
    bool TrayAvailable() const override { return false; }
    bool failed = false;
    bool pictures = true;
    bool asked = false;

  private:
    const ScreenshotRequest& request_;
    bool openDialogTaken_ = false;
};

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

        // A long open: the sample's records repeated, photographed while the worker copies and counts.
        QTemporaryDir scratch;
        const QString longTable = RepeatedTable(request.sourceTable, scratch.path(), 400000);
        if (!longTable.isEmpty()) {
            bool taken = false;
            QTimer camera;
            camera.setInterval(120);
            QObject::connect(&camera, &QTimer::timeout, &window, [&] {
                if (taken || !window.Busy()) return;
                taken = true;
                ok &= Save(Framed(window), request.outputFolder, QStringLiteral("open-progress.png"));
            });
            camera.start();
            window.FileOpenAccept(longTable);
            camera.stop();
            if (!taken) QTextStream(stderr) << "the long open ended before its picture\n";
            ok &= taken;
        }

        // The question before writing a table whose voucher does not balance.
        const QString unbalanced = UnbalancedTable(request.sourceTable, scratch.path());
        if (!unbalanced.isEmpty()) {
            window.FileOpenAccept(unbalanced);
            window.FileSaveExecute();
            Settle(200);
        }
        ok &= services.asked;

        window.FileOpenExecute();
        // The preview of the sample with its check report, then the run that writes.
        window.FilePreviewExecute();
        Settle(200);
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
            // The operator table with a new pair being typed.
            if (auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("sgOperator"))) {
                const int row = table->rowCount() - 1;
                table->item(row, 0)->setText(QStringLiteral("王五"));
                table->setCurrentCell(row, 1);
                table->editItem(table->item(row, 1));
                Settle(100);
                ok &= Save(Framed(dialog), request.outputFolder, QStringLiteral("options-operators.png"));
            }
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
    return ok && services.pictures && !services.failed ? 0 : 1;
}

}  // namespace korvat::gui
