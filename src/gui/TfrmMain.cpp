// TfrmMain: the main window and its handlers over the core (settings, working copy, processing run).
#include "gui/TfrmMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>
#include <exception>

#include "core/datasource/WorkingCopy.h"
#include "core/platform/Files.h"
#include "core/run/FeedbackMail.h"
#include "core/run/ProcessingRun.h"
#include "core/text/Errors.h"
#include "core/text/PathText.h"
#include "gui/GbkText.h"
#include "gui/Hints.h"
#include "gui/Look.h"
#include "gui/TfrmAbout.h"
#include "gui/TfrmOption.h"
#include "gui/WindowServices.h"

namespace korvat::gui {
namespace {

constexpr int kClientWidth = 495;
constexpr int kPictureHeight = 279;
constexpr int kStatusHeight = 19;
// The window repaints during a run at most this often, however many records pass meanwhile.
constexpr qint64 kRepaintIntervalMs = 50;

std::string SettingsPathOf(const MainWindowOptions& options) {
    return options.settingsPath.empty() ? ProgramState::DefaultSettingsPath() : options.settingsPath;
}

std::string ProgramFolderOf(const MainWindowOptions& options) {
    if (!options.programFolder.empty()) {
        std::string folder = options.programFolder;
        if (folder.back() != '/' && folder.back() != '\\') folder.push_back('/');
        return folder;
    }
    // The folder of the settings file, by the platform's own path rules.
    return ToFileSystem(QFileInfo(FromFileSystem(SettingsPathOf(options))).absolutePath() + QLatin1Char('/'));
}

}  // namespace

// The run's view over the progress panel. Texts and positions that change once per record are
// kept and shown when the window next repaints, which happens by elapsed time, not per record.
class TfrmMain::RunView : public ConversionView {
  public:
    explicit RunView(TfrmMain& window) : window_(window) {}
    ~RunView() override {
        Flush();
        while (busyDepth_ > 0) SetBusy(false);
    }

    void SetProcessText(std::string_view text) override {
        Flush();
        window_.pProcess->setText(FromGbk(text));
    }
    void SetStatusText(std::string_view text) override {
        Flush();
        window_.statusPanel0_->setText(FromGbk(text));
    }
    void SetRecCountText(std::string_view text) override {
        Flush();
        window_.lRecCount->setText(FromGbk(text));
    }
    void SetTimeText(std::string_view text) override {
        timeText_.assign(text);
        timeTextPending_ = true;
    }
    void SetProgressMax(int maximum) override {
        Flush();
        // A range of 0..0 would turn the bar into a busy indicator; an empty table shows an empty bar.
        window_.pbProcess->setRange(0, std::max(maximum, 1));
        window_.pbProcess->setProperty("recordCount", maximum);
    }
    void SetProgressPosition(int position) override {
        position_ = position;
        positionPending_ = true;
    }
    void SetBusy(bool busy) override {
        if (busy) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            ++busyDepth_;
        } else if (busyDepth_ > 0) {
            QApplication::restoreOverrideCursor();
            --busyDepth_;
        }
    }
    void ProcessMessages() override {
        if (clock_.isValid() && clock_.elapsed() < kRepaintIntervalMs) return;
        Flush();
        QCoreApplication::processEvents();
        clock_.start();
    }

    void Flush() {
        if (timeTextPending_) window_.lTime->setText(FromGbk(timeText_));
        if (positionPending_) window_.pbProcess->setValue(position_);
        timeTextPending_ = positionPending_ = false;
    }

  private:
    TfrmMain& window_;
    QElapsedTimer clock_;
    std::string timeText_;
    bool timeTextPending_ = false;
    int position_ = 0;
    bool positionPending_ = false;
    int busyDepth_ = 0;
};

// While an open or a run is under way: the hourglass, and no command that starts another.
class TfrmMain::BusyScope {
  public:
    explicit BusyScope(TfrmMain& window) : window_(window) {
        window_.busy_ = true;
        window_.UpdateActions();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyScope() {
        QApplication::restoreOverrideCursor();
        window_.busy_ = false;
        window_.UpdateActions();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

  private:
    TfrmMain& window_;
};

TfrmMain::TfrmMain(MainWindowOptions options, QWidget* parent)
    : QMainWindow(parent),
      services_(options.services ? *options.services : DefaultWindowServices()),
      state_(SettingsPathOf(options)),
      programFolder_(ProgramFolderOf(options)),
      adsImport(std::make_unique<Reader>(adc)) {
    BuildWindow();
    BuildActions();
    BuildMenu();
    FormCreate();
}

TfrmMain::~TfrmMain() {
    qApp->removeEventFilter(this);
    // A window destroyed without being closed (the application told to quit) still cleans up.
    if (!closed_) FormClose();
    adsImport.reset();
}

template <typename Handler>
void TfrmMain::Guarded(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        services_.ShowError(this, ErrorText(error));
    }
}

void TfrmMain::BuildWindow() {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("KORVAT"));
    setWindowIcon(ProgramIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    SetHelpContext(this, 18);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(kClientWidth, kPictureHeight);
    setCentralWidget(client);

    Image1 = new QLabel(client);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, kClientWidth, kPictureHeight);
    Image1->setPixmap(BackgroundPicture(QSize(kClientWidth, kPictureHeight)));

    pMsg = new QFrame(client);
    pMsg->setObjectName(QStringLiteral("pMsg"));
    pMsg->setGeometry(112, 104, 280, 113);
    pMsg->setFrameShape(QFrame::NoFrame);
    SetHelpContext(pMsg, 12);

    pProcess = new QLabel(pMsg);
    pProcess->setObjectName(QStringLiteral("pProcess"));
    pProcess->setGeometry(0, 0, 280, 113);
    pProcess->setFrameShape(QFrame::Panel);
    pProcess->setFrameShadow(QFrame::Sunken);
    pProcess->setAlignment(Qt::AlignCenter);
    pProcess->setWordWrap(true);
    SetHelpContext(pProcess, 13);

    lRecCount = new QLabel(pProcess);
    lRecCount->setObjectName(QStringLiteral("lRecCount"));
    lRecCount->setGeometry(19, 8, 238, 13);
    SetHelpContext(lRecCount, 14);
    lTime = new QLabel(pProcess);
    lTime->setObjectName(QStringLiteral("lTime"));
    lTime->setGeometry(19, 29, 238, 13);
    SetHelpContext(lTime, 15);
    for (QLabel* label : {lRecCount, lTime}) {
        label->setAlignment(Qt::AlignCenter);
        label->setFixedHeight(16);
    }

    pbProcess = new QProgressBar(pProcess);
    pbProcess->setObjectName(QStringLiteral("pbProcess"));
    pbProcess->setGeometry(2, 113 - 2 - 16, 280 - 4, 16);
    pbProcess->setRange(0, 100);
    pbProcess->setValue(0);
    pbProcess->setTextVisible(false);
    SetHelpContext(pbProcess, 16);

    // A click on the background, the picture or the progress panel hides the panel.
    for (QWidget* widget : {client, static_cast<QWidget*>(Image1), static_cast<QWidget*>(pProcess)})
        widget->installEventFilter(this);

    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(kStatusHeight);
    bar->setContentsMargins(0, 0, 0, 0);
    SetHelpContext(bar, 11);
    statusPanel0_ = new QLabel(bar);
    statusPanel0_->setObjectName(QStringLiteral("StatusPanel0"));
    statusPanel0_->setFixedWidth(300);
    statusPanel1_ = new QLabel(bar);
    statusPanel1_->setObjectName(QStringLiteral("StatusPanel1"));
    statusPanel1_->setFixedWidth(50);
    bar->addWidget(statusPanel0_);
    bar->addWidget(statusPanel1_);

    trayAvailable_ = services_.TrayAvailable();
    if (trayAvailable_) {
        TrayIcon1 = new QSystemTrayIcon(ProgramIcon(), this);
        TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
        TrayIcon1->setToolTip(QStringLiteral("KORVAT"));
        connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) TrayIcon1Click();
            if (reason == QSystemTrayIcon::DoubleClick) TrayIcon1DblClick();
        });
        TrayIcon1->show();
    }
}

void TfrmMain::BuildActions() {
    const struct {
        QAction** action;
        const char* name;
        QString caption;
        QString hint;
        QKeySequence shortcut;
        int helpContext;
        void (TfrmMain::*handler)();
    } actions[] = {
        {&HelpContents, "HelpContents", QStringLiteral("内容"), QStringLiteral("帮助目录内容"), Qt::Key_F1, 0,
         &TfrmMain::HelpContentsExecute},
        {&HelpOnHelp, "HelpOnHelp", QStringLiteral("帮助"), QStringLiteral("帮助"), Qt::SHIFT | Qt::Key_F1, 26,
         &TfrmMain::HelpContentsExecute},
        {&FileOpen, "FileOpen", QStringLiteral("打开数据源"), QStringLiteral("打开数据源|打开欲导入的数据"), Qt::Key_F2,
         20, &TfrmMain::FileOpenExecute},
        {&FileSave, "FileSave", QStringLiteral("处理"), QStringLiteral("处理|处理数据，使之符合特定要求"), Qt::Key_F3,
         21, &TfrmMain::FileSaveExecute},
        {&FileExit, "FileExit", QStringLiteral("退出"), QStringLiteral("退出|退出此程序"), Qt::CTRL | Qt::Key_X, 22,
         nullptr},
        {&FileOption, "FileOption", QStringLiteral("设置"), QStringLiteral("设置|设置各种工作参数"), Qt::Key_F4, 23,
         &TfrmMain::FileOptionExecute},
        {&actHelpAbout, "actHelpAbout", QStringLiteral("关于KORVAT"), QStringLiteral("关于|关于本软件"),
         Qt::CTRL | Qt::Key_A, 25, &TfrmMain::actHelpAboutExecute},
        {&actHelpFeedBack, "actHelpFeedBack", QStringLiteral("反馈"), QStringLiteral("反馈|向开发者反馈信息"),
         Qt::CTRL | Qt::Key_F, 24, &TfrmMain::actHelpFeedBackExecute},
    };
    for (const auto& entry : actions) {
        auto* action = new QAction(entry.caption, this);
        action->setObjectName(QLatin1String(entry.name));
        action->setShortcut(entry.shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        SetHint(action, entry.hint);
        if (entry.helpContext) SetHelpContext(action, entry.helpContext);
        addAction(action);  // the shortcuts work with or without a menu item
        *entry.action = action;
        if (entry.handler) {
            const auto handler = entry.handler;
            connect(action, &QAction::triggered, this,
                    [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
        }
    }
    HelpContents->setProperty("category", QStringLiteral("Help"));
    HelpOnHelp->setProperty("category", QStringLiteral("Help"));
    for (QAction* action : {FileOpen, FileSave, FileExit, FileOption})
        action->setProperty("category", QStringLiteral("File"));
    for (QAction* action : {actHelpAbout, actHelpFeedBack}) action->setProperty("category", QStringLiteral("Help"));
    connect(FileExit, &QAction::triggered, this, &QWidget::close);
}

void TfrmMain::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    // A menu item with its own caption runs its action; it follows the action's enabled state.
    // The shortcut shows after a tab, as the action's own shortcut already answers the key.
    auto addItem = [this](QMenu* menu, QAction* action, const QString& caption, const char* name) {
        auto* item =
            new QAction(caption + QLatin1Char('\t') + action->shortcut().toString(QKeySequence::NativeText), menu);
        item->setObjectName(QLatin1String(name));
        item->setStatusTip(action->statusTip());
        item->setToolTip(action->toolTip());
        item->setEnabled(action->isEnabled());
        connect(action, &QAction::changed, item, [item, action] { item->setEnabled(action->isEnabled()); });
        connect(item, &QAction::triggered, action, &QAction::trigger);
        menu->addAction(item);
        return item;
    };
    QMenu* file = bar->addMenu(QStringLiteral("文件"));
    file->setObjectName(QStringLiteral("mnuFile"));
    addItem(file, FileOpen, QStringLiteral("打开数据源..."), "mnuFileOpen");
    addItem(file, FileSave, QStringLiteral("处理..."), "mnuFileSave");
    file->addSeparator();
    addItem(file, FileOption, QStringLiteral("设置..."), "mnuFileOption");
    file->addSeparator();
    addItem(file, FileExit, FileExit->text(), "mnuFileExit");
    QMenu* help = bar->addMenu(QStringLiteral("帮助"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    addItem(help, actHelpFeedBack, QStringLiteral("反馈..."), "mnuHelpFeedBack");
    addItem(help, actHelpAbout, actHelpAbout->text(), "mnuHelpAbout");

    // The window keeps its client size: picture and status bar below the menu, nothing resizable.
    setFixedSize(kClientWidth, bar->sizeHint().height() + kPictureHeight + kStatusHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->availableGeometry();
        move(desktop.center() - QPoint(width() / 2, height() / 2));
    }
}

void TfrmMain::FormCreate() {
    qApp->installEventFilter(this);  // ApplicationHint: every status tip of the program
    pMsg->hide();
    try {
        openEnabled_ = state_.LoadSettings();
        saveEnabled_ = false;
    } catch (const std::exception& error) {
        // Neither an open nor a run can work without settings; both stay off until the options
        // dialog is closed with OK.
        openEnabled_ = false;
        saveEnabled_ = false;
        UpdateActions();
        services_.ShowError(this, ErrorText(error));
    }
    UpdateActions();
}

void TfrmMain::UpdateActions() {
    FileOpen->setEnabled(openEnabled_ && !busy_);
    FileSave->setEnabled(saveEnabled_ && !busy_);
    FileOption->setEnabled(!busy_);
}

QString TfrmMain::StatusText() const { return statusPanel0_->text(); }

void TfrmMain::ApplicationHint(const QString& hint) { statusPanel0_->setText(LongHintPart(hint)); }

bool TfrmMain::event(QEvent* event) {
    // Status tips go to the first panel (ApplicationHint), never to the status bar's message line.
    if (event->type() == QEvent::StatusTip) {
        ApplicationHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        ApplicationHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        (watched == centralWidget() || watched == Image1 || watched == pProcess)) {
        pProcessClick();
        return false;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::pProcessClick() { pMsg->hide(); }

void TfrmMain::keyPressEvent(QKeyEvent* event) {
    FormKeyDown(event);
    if (!event->isAccepted()) QMainWindow::keyPressEvent(event);
}

void TfrmMain::FormKeyDown(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) {
        event->ignore();
        return;
    }
    // Without a notification area the icon cannot bring a hidden window back: minimise instead.
    if (trayAvailable_)
        hide();
    else
        showMinimized();
    event->accept();
}

void TfrmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Minimised, only the icon stays: the taskbar button goes with the window.
    if (event->type() == QEvent::WindowStateChange && trayAvailable_ && isMinimized())
        QTimer::singleShot(0, this, [this] {
            if (isMinimized()) hide();
        });
}

void TfrmMain::TrayIcon1Click() {
    show();
    raise();
    activateWindow();
}

void TfrmMain::TrayIcon1DblClick() {
    showNormal();
    raise();
    activateWindow();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // An open or a run lets the window process messages; closing under it would delete the
    // working copy it reads.
    if (busy_) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TfrmMain::FormClose() {
    closed_ = true;
    adsImport->Close();
    adc.Disconnect();
    if (!workingCopy_.empty()) platform::RemoveFile(workingCopy_);
    if (TrayIcon1) TrayIcon1->hide();
}

void TfrmMain::HelpContentsExecute() {
    // The help file korvat.hlp is not part of the program: F1 and Shift+F1 open nothing.
}

bool TfrmMain::ShowOptions() {
    bool accepted = false;
    {
        TfrmOption dialog(state_, services_, this);
        accepted = services_.ShowModal(dialog) == QDialog::Accepted;
    }
    openEnabled_ = accepted;
    UpdateActions();
    return accepted;
}

void TfrmMain::FileOptionExecute() {
    if (busy_) return;
    ShowOptions();
}

void TfrmMain::actHelpAboutExecute() {
    TfrmAbout about(services_, this);
    services_.ShowModal(about);
}

void TfrmMain::actHelpFeedBackExecute() {
    // The mail text is GBK; the desktop takes a URL of Unicode text, which it percent-encodes
    // itself where the mail program needs it.
    const std::string mail = FeedbackMailText(FeedbackAddress(state_.SettingsPath()));
    services_.OpenUrl(QUrl(FromGbk(mail), QUrl::TolerantMode));
}

void TfrmMain::FileOpenExecute() {
    if (busy_) return;
    FileOpenBeforeExecute();
    FileDialogRequest ask;
    ask.mode = FileDialogRequest::Mode::Open;
    ask.title = QStringLiteral("打开数据源");
    ask.filters = {QStringLiteral("金蝶凭证数据(*.dbf)")};
    const std::optional<QString> chosen = services_.AskFile(this, ask);
    if (chosen) FileOpenAccept(*chosen);
}

void TfrmMain::FileOpenBeforeExecute() {
    if (!state_.LoadSettings()) ShowOptions();
}

void TfrmMain::FileOpenAccept(const QString& chosenFile) {
    BusyScope busy(*this);
    statusPanel0_->setText(QStringLiteral("数据源打开中，请稍候......"));
    QCoreApplication::processEvents();
    try {
        adsImport->Close();
        adc.Disconnect();
        pMsg->hide();
        const std::string chosen = ToFileSystem(chosenFile);
        const std::string& table = state_.plugin.SourceTable;
        // The copy to delete at close; never the user's own file, whatever the open meets.
        const std::string copy = JoinPath(programFolder_, table);
        if (IsPlainFileName(table) && !platform::SameFile(chosen, copy)) workingCopy_ = copy;
        adc.SetDatePattern(state_.DatePattern());
        workingCopy_ = OpenWorkingCopy(adc, chosen, programFolder_, table);
        sourceTable_ = chosen;
        statusPanel0_->setText(QStringLiteral("数据源打开成功!"));
        saveEnabled_ = adc.IsConnected();
    } catch (const std::exception& error) {
        statusPanel0_->setText(QStringLiteral("数据源打开失败!"));
        statusPanel0_->setToolTip(ErrorText(error));
        // A damaged table is named in a message box, so that the user looks at the table; with the
        // data source closed, processing stays off.
        if (dynamic_cast<const EDbfError*>(&error) != nullptr) {
            saveEnabled_ = false;
            UpdateActions();
            services_.ShowError(this, ErrorText(error));
        }
        return;
    }
    statusPanel0_->setToolTip(QString());
}

void TfrmMain::FileSaveExecute() {
    if (busy_) return;
    FileSaveBeforeExecute();
    FileDialogRequest ask;
    ask.mode = FileDialogRequest::Mode::Save;
    ask.title = QStringLiteral("选择保存路径");
    ask.filters = {QStringLiteral("金算盘导入文件 (*.dat)")};
    ask.defaultSuffix = QStringLiteral("dat");
    ask.fileName = saveFileName_;
    ask.confirmOverwrite = false;
    const std::optional<QString> accepted = services_.AskFile(this, ask);
    if (accepted) FileSaveAccept(*accepted);
}

void TfrmMain::FileSaveBeforeExecute() { saveFileName_ = FromGbk(state_.plugin.TargetFileName); }

void TfrmMain::FileSaveAccept(const QString& acceptedFile) {
    BusyScope busy(*this);
    // Only the folder of the accepted name counts; the file bears the plug-in's target file name.
    // The folder is taken by the platform's own path rules (a ':' is no separator on Linux).
    const QString folderPath = QDir::toNativeSeparators(QFileInfo(acceptedFile).absolutePath() + QLatin1Char('/'));
    const std::string folder = ToFileSystem(folderPath);
    saveFileName_ = folderPath + FromGbk(state_.plugin.TargetFileName);
    lRecCount->clear();
    lTime->clear();
    pProcess->setToolTip(QString());
    pMsg->show();
    adc.SetDatePattern(state_.DatePattern());
    RunResult result;
    {
        RunView view(*this);
        RunOptions options;
        options.sourceTables = {sourceTable_, workingCopy_};
        result = ProcessRun(state_, adc, *adsImport, folder, outputLines_, view, options);
    }
    statusPanel0_->setText(pProcess->text());
    // The reason behind a failure, for whoever hovers over the panel.
    if (!result.detail.empty()) pProcess->setToolTip(MixedBytesToDisplay(result.detail));
}

}  // namespace korvat::gui
