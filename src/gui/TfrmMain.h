// TfrmMain: the main window; menu, actions, status bar, progress panel, notification-area icon,
// and the handlers that open a source and run the processing over the core.
#pragma once

#include <QMainWindow>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/datasource/DataSource.h"
#include "core/datasource/WorkingCopy.h"
#include "core/settings/Settings.h"
#include "core/text/StringList.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;
class QTimer;

namespace korvat {
class InstanceFolder;
struct CheckReport;
}  // namespace korvat

namespace korvat::gui {

class WindowServices;
class PanelFeed;

struct MainWindowOptions {
    // The settings file, in the file system's encoding; empty: beside the program file, with ".ini".
    std::string settingsPath;
    // The folder in which this window makes its private working folder (the working copy lives
    // there, never beside another window's); empty: the system's temporary folder.
    std::string workRoot;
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
    // 预览: the whole run without writing, then the first import lines and the check's report.
    void FilePreviewExecute();
    void FileOptionExecute();
    void actHelpAboutExecute();
    void actHelpFeedBackExecute();
    // Shows the options dialog modally; enables FileOpen exactly when it closed with OK.
    bool ShowOptions();
    void pProcessClick();
    // Opens a table of the 最近打开 list, as the open does after its file dialog.
    void OpenRecentFile(const QString& file);
    // Asks the open or the run under way to stop; nothing when none is.
    void CancelClick();
    // Opens the folder of the last import file written.
    void OpenOutputFolder();
    void TrayIcon1Click();
    void TrayIcon1DblClick();
    // Shows the long part of the current hint in the first status panel.
    void ApplicationHint(const QString& hint);

    ProgramState& State() { return state_; }
    // This window's private working folder, ending in a separator.
    const std::string& WorkFolder() const;
    // The working copy of the table opened last ("" before an open).
    const std::string& WorkingCopy() const { return workingCopy_.Path(); }
    const TStringList& OutputLines() const { return outputLines_; }
    // The save dialog's file name as the last run left it.
    const QString& SaveFileName() const { return saveFileName_; }
    QString StatusText() const;
    QSystemTrayIcon* TrayIcon() const { return TrayIcon1; }
    // True while an open or a run is under way.
    bool Busy() const { return busy_; }
    // The table opened last (empty before an open), its record count, and the import file
    // written by the last run that wrote one.
    const QString& OpenedTable() const { return openedTable_; }
    std::int64_t OpenedRecordCount() const { return openedRecords_; }
    const QString& OutputFile() const { return outputFile_; }
    // 最近打开, newest first.
    QStringList RecentFiles() const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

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
    // Runs work on a worker thread while the window goes on answering; the panel shows what feed
    // receives meanwhile. Returns when work has ended; rethrows what work raised.
    void RunInWorker(const std::function<void()>& work);
    // Shows on the panel what the worker's feed received since the last call.
    void ApplyFeed();
    void ShowOpenedTable();
    void RefreshRecentMenu();
    void RememberOpened(const QString& file);
    QString DialogFolder(bool save) const;
    void ShowFeedbackAddress(const QString& address);
    void SetPanelBusy(bool busy);
    // Asked on the worker's behalf before an unbalanced table is written: true writes it.
    bool AskWriteUnbalanced(const CheckReport& report);
    // After a cancelled run: the working copy copied anew from the user's table (in the worker).
    void CopyAnewAfterCancel();
    // The panel and the data source made ready for a run or a preview: no earlier output shown, the
    // bar running, the current date pattern.
    void ShowRunStarting();

    WindowServices& services_;
    ProgramState state_;
    std::unique_ptr<InstanceFolder> workFolder_;
    DataSource adc;
    std::unique_ptr<Reader> adsImport;
    korvat::WorkingCopy workingCopy_;
    TStringList outputLines_;
    QString saveFileName_;
    bool trayAvailable_ = false;
    bool openEnabled_ = true;
    bool saveEnabled_ = true;
    bool busy_ = false;
    bool closed_ = false;
    bool closeAfterBusy_ = false;
    std::atomic<bool> cancelRequested_{false};
    std::unique_ptr<PanelFeed> feed_;
    QTimer* feedTimer_ = nullptr;
    QString openedTable_;
    std::string openedSource_;  // the user's table behind the working copy, to copy anew; never replaced
    std::int64_t openedRecords_ = -1;
    QString outputFile_;

    QLabel* Image1 = nullptr;
    QFrame* pMsg = nullptr;
    QLabel* pProcess = nullptr;
    QLabel* lRecCount = nullptr;
    QLabel* lTime = nullptr;
    QProgressBar* pbProcess = nullptr;
    QPushButton* btCancel = nullptr;
    QLabel* lOutput = nullptr;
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
    QAction* FileOpenFolder = nullptr;
    QAction* FilePreview = nullptr;
    QMenu* mnuRecent = nullptr;
};

}  // namespace korvat::gui
