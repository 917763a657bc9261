// TfrmMain: the main window; menu, actions, status bar, progress panel, notification-area icon,
// and the handlers that open a source and run the processing over the core.
#pragma once

#include <QMainWindow>
#include <memory>
#include <string>

#include "core/datasource/DataSource.h"
#include "core/settings/Settings.h"
#include "core/text/StringList.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QSystemTrayIcon;

namespace korvat::gui {

class WindowServices;

struct MainWindowOptions {
    // The settings file, in the file system's encoding; empty: beside the program file, with ".ini".
    std::string settingsPath;
    // The program folder that receives the working copy, ending in a separator; empty: the folder
    // of the settings file.
    std::string programFolder;
    // Dialogs and desktop services; not owned; null: the desktop's own.
    WindowServices* services = nullptr;
};

class TfrmMain : public QMainWindow {
    Q_OBJECT
  public:
    explicit TfrmMain(MainWindowOptions options = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The actions' handlers. FileOpenExecute and FileSaveExecute run the whole action: the
    // before-execute handler, the file dialog, and the accept handler when a file was chosen.
    void FileOpenExecute();
    void FileOpenBeforeExecute();
    void FileOpenAccept(const QString& chosenFile);
    void FileSaveExecute();
    void FileSaveBeforeExecute();
    void FileSaveAccept(const QString& acceptedFile);
    void FileOptionExecute();
    void actHelpAboutExecute();
    void actHelpFeedBackExecute();
    // Shows the options dialog modally; enables FileOpen exactly when it closed with OK.
    bool ShowOptions();
    void pProcessClick();
    void TrayIcon1Click();
    void TrayIcon1DblClick();
    // Shows the long part of the current hint in the first status panel.
    void ApplicationHint(const QString& hint);

    ProgramState& State() { return state_; }
    const std::string& ProgramFolder() const { return programFolder_; }
    const std::string& WorkingCopy() const { return workingCopy_; }
    const TStringList& OutputLines() const { return outputLines_; }
    // The save dialog's file name as the last run left it.
    const QString& SaveFileName() const { return saveFileName_; }
    QString StatusText() const;
    QSystemTrayIcon* TrayIcon() const { return TrayIcon1; }
    // True while an open or a run is under way.
    bool Busy() const { return busy_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    class RunView;
    class BusyScope;

    void BuildWindow();
    void BuildActions();
    void BuildMenu();
    void FormCreate();
    void FormClose();
    void FormKeyDown(QKeyEvent* event);
    void HelpContentsExecute();
    // Enabled states: FileOpen and FileSave as the handlers set them, and every command that
    // starts another open or run disabled while one is under way.
    void UpdateActions();
    template <typename Handler>
    void Guarded(Handler&& handler);

    WindowServices& services_;
    ProgramState state_;
    std::string programFolder_;
    DataSource adc;
    std::unique_ptr<Reader> adsImport;
    std::string workingCopy_;
    std::string sourceTable_;  // the table the user opened last: an import file never replaces it
    TStringList outputLines_;
    QString saveFileName_;
    bool trayAvailable_ = false;
    bool openEnabled_ = true;
    bool saveEnabled_ = true;
    bool busy_ = false;
    bool closed_ = false;

    QLabel* Image1 = nullptr;
    QFrame* pMsg = nullptr;
    QLabel* pProcess = nullptr;
    QLabel* lRecCount = nullptr;
    QLabel* lTime = nullptr;
    QProgressBar* pbProcess = nullptr;
    QLabel* statusPanel0_ = nullptr;
    QLabel* statusPanel1_ = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;

    QAction* HelpContents = nullptr;
    QAction* HelpOnHelp = nullptr;
    QAction* FileOpen = nullptr;
    QAction* FileSave = nullptr;
    QAction* FileExit = nullptr;
    QAction* FileOption = nullptr;
    QAction* actHelpAbout = nullptr;
    QAction* actHelpFeedBack = nullptr;
};

}  // namespace korvat::gui
