// The desktop's own dialogs and services behind WindowServices.
#include "gui/WindowServices.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>

namespace korvat::gui {

void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& ask) {
    dialog.setWindowTitle(ask.title);
    // An empty directory leaves the folder to the dialog's own choice instead of pointing it at an
    // empty path.
    if (!ask.directory.isEmpty()) dialog.setDirectory(ask.directory);
    const bool save = ask.mode == FileDialogRequest::Mode::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Save accepts any name, including one not yet on disk, while Open accepts only a file that
    // already exists.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(ask.filters);
    dialog.setDefaultSuffix(ask.defaultSuffix);
    // The option is the negation of the request: confirmOverwrite false sets DontConfirmOverwrite,
    // so the dialog asks nothing when the chosen file exists.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !ask.confirmOverwrite);
    if (!ask.fileName.isEmpty()) dialog.selectFile(ask.fileName);
}

std::optional<QString> WindowServices::AskFile(QWidget* parent, const FileDialogRequest& ask) {
    QFileDialog dialog(parent, ask.title, ask.directory);
    ConfigureFileDialog(dialog, ask);
    // A cancelled dialog and an accepted one with no selection both give nullopt; otherwise only
    // the first selected path is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

int WindowServices::ShowModal(QDialog& dialog) { return dialog.exec(); }

bool WindowServices::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

std::unique_ptr<QMessageBox> MakeQuestionBox(QWidget* parent, const QString& title, const QString& text,
                                             const QString& yes, const QString& no, QPushButton** yesButton) {
    // NoButton starts the box with no standard buttons, so the two added below are its only
    // answers.
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    *yesButton = box->addButton(yes, QMessageBox::AcceptRole);
    QPushButton* noButton = box->addButton(no, QMessageBox::RejectRole);
    // No is both the Enter default and the Esc button, so any dismissal other than clicking yes
    // answers no.
    box->setDefaultButton(noButton);
    box->setEscapeButton(noButton);
    return box;
}

bool WindowServices::Ask(QWidget* parent, const QString& title, const QString& text, const QString& yes,
                         const QString& no) {
    QPushButton* yesButton = nullptr;
    const std::unique_ptr<QMessageBox> box = MakeQuestionBox(parent, title, text, yes, no, &yesButton);
    box->exec();
    // After Esc or the close box, clickedButton is the no button, never yesButton, so those
    // answers give false.
    return box->clickedButton() == yesButton;
}

void WindowServices::ShowError(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, QStringLiteral("KORVAT"), text);
}

bool WindowServices::TrayAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

WindowServices& DefaultWindowServices() {
    // A function-local static, built on the first call and shared by every later caller.
    static WindowServices services;
    return services;
}

}  // namespace korvat::gui
