// The desktop services the windows reach through one seam: file dialogs, modal showing, the
// URL opener, the error report and the notification area. Tests put their own answers here.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

class QDialog;
class QFileDialog;
class QMessageBox;
class QPushButton;
class QWidget;

namespace korvat::gui {

// The properties of one file dialog.
struct FileDialogRequest {
    enum class Mode { Open, Save };
    Mode mode = Mode::Open;
    QString title;
    QStringList filters;  // "描述 (*.ext)" entries, in order
    QString defaultSuffix;
    QString directory;  // empty: the dialog's own choice
    QString fileName;   // proposed file name (save dialog)
    bool confirmOverwrite = false;
};

// Sets dialog up as request asks (mode, title, folder, filters, proposed name): the one place that
// turns a request into a file dialog.
void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request);

class WindowServices {
  public:
    virtual ~WindowServices() = default;

    // The chosen file's full path; nothing when the user cancelled.
    virtual std::optional<QString> AskFile(QWidget* parent, const FileDialogRequest& ask);
    // Shows a dialog modally and returns its result (QDialog::Accepted when closed with OK).
    virtual int ShowModal(QDialog& dialog);
    // Hands a URL to the desktop (mail program, browser, file manager); false when the desktop
    // found nothing to open it with.
    virtual bool OpenUrl(const QUrl& url);
    // A question with two answers; true when the user chose yes. Closing the box answers no.
    virtual bool Ask(QWidget* parent, const QString& title, const QString& text, const QString& yes, const QString& no);
    // The application's standard error report: a message box with the error's text.
    virtual void ShowError(QWidget* parent, const QString& text);
    // Whether the desktop has a notification area for the program's icon.
    virtual bool TrayAvailable() const;
};

// The question box of WindowServices::Ask, not yet shown: yes and no are its two buttons, no
// answering Esc and the close box.
std::unique_ptr<QMessageBox> MakeQuestionBox(QWidget* parent, const QString& title, const QString& text,
                                             const QString& yes, const QString& no, QPushButton** yesButton);

// The services every window uses unless it was given others.
WindowServices& DefaultWindowServices();

}  // namespace korvat::gui
