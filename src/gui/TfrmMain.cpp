// TfrmMain: the main window and its handlers over the core (settings, working copy, processing run).
#include "gui/TfrmMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>

#include "core/check/VoucherCheck.h"
#include "core/datasource/WorkingCopy.h"
#include "core/run/FeedbackMail.h"
#include "core/run/InstanceFolder.h"
#include "core/run/OpenSource.h"
#include "core/run/ProcessingRun.h"
#include "core/run/RunTexts.h"
#include "core/settings/DesktopHistory.h"
#include "core/text/NumberText.h"
#include "gui/GbkText.h"
#include "gui/Hints.h"
#include "gui/Look.h"
#include "gui/TfrmAbout.h"
#include "gui/TfrmOption.h"
#include "gui/TfrmPreview.h"
#include "gui/WindowServices.h"

namespace korvat::gui {
namespace {

constexpr int kClientWidth = 495;
constexpr int kPictureHeight = 279;
constexpr int kStatusHeight = 19;

std::string SettingsPathOf(const MainWindowOptions& options) {
    return options.settingsPath.empty() ? ProgramState::DefaultSettingsPath() : options.settingsPath;
}

// The panel shows a worker's texts and progress this often.
constexpr int kFeedIntervalMs = 50;

bool IsDbfFile(const QString& path) { return path.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive); }

}  // namespace

// What a stage running on the worker thread shows: the worker writes each text and figure here,
// and the window's timer takes the latest of each and shows it. Per record only a few stores under
// a lock happen; the window repaints by its own clock.
class PanelFeed : public ConversionView {
  public:
    struct Pending {
        std::optional<std::string> processText, statusText, recCountText, timeText;
        std::optional<int> progressMax, progressPosition;
    };

    explicit PanelFeed(const std::atomic<bool>& cancel) : cancel_(cancel) {}

    void SetProcessText(std::string_view text) override { Store(&Pending::processText, text); }
    void SetStatusText(std::string_view text) override { Store(&Pending::statusText, text); }
    void SetRecCountText(std::string_view text) override { Store(&Pending::recCountText, text); }
    void SetTimeText(std::string_view text) override { Store(&Pending::timeText, text); }
    void SetProgressMax(int maximum) override {
        const std::lock_guard<std::mutex> hold(lock_);
        pending_.progressMax = maximum;
        pending_.progressPosition.reset();  // a position belongs to the range set before it
    }
    void SetProgressPosition(int position) override {
        const std::lock_guard<std::mutex> hold(lock_);
        pending_.progressPosition = position;
    }
    bool CancelRequested() override { return cancel_.load(); }

    // What arrived since the last call.
    Pending Take() {
        const std::lock_guard<std::mutex> hold(lock_);
        Pending taken = std::move(pending_);
        pending_ = Pending{};
        return taken;
    }

  private:
    void Store(std::optional<std::string> Pending::*field, std::string_view text) {
        const std::lock_guard<std::mutex> hold(lock_);
        (pending_.*field).emplace(text);
    }

    const std::atomic<bool>& cancel_;
    std::mutex lock_;
    Pending pending_;
};

// While an open or a run is under way: the hourglass, and no command that starts another.
class TfrmMain::BusyScope {
  public:
    explicit BusyScope(TfrmMain& window) : window_(window) {
        window_.busy_ = true;
        window_.cancelRequested_ = false;
        window_.UpdateActions();
        window_.SetPanelBusy(true);
        // The window answers meanwhile: the pointer says "working", not "wait".
        QApplication::setOverrideCursor(Qt::BusyCursor);
    }
    ~BusyScope() {
        QApplication::restoreOverrideCursor();
        window_.SetPanelBusy(false);
        window_.busy_ = false;
        window_.UpdateActions();
        // A close asked for during the open or run, and answered with "cancel", happens now.
        if (window_.closeAfterBusy_) QTimer::singleShot(0, &window_, &QWidget::close);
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
      workFolder_(std::make_unique<InstanceFolder>(options.workRoot)),
      adsImport(std::make_unique<Reader>(adc)),
      feed_(std::make_unique<PanelFeed>(cancelRequested_)) {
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
    adc.Disconnect();
    workingCopy_.Remove();
    workFolder_.reset();  // the working folder goes with everything in it
}

const std::string& TfrmMain::WorkFolder() const {
    static const std::string none;
    return workFolder_ ? workFolder_->Path() : none;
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

    // Shown while an open or a run is under way: stops it.
    btCancel = new QPushButton(QStringLiteral("取消"), pProcess);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setGeometry(105, 70, 70, 22);
    btCancel->setAutoDefault(false);
    btCancel->hide();
    connect(btCancel, &QPushButton::clicked, this, &TfrmMain::CancelClick);
    // After a run that wrote the import file: its full path; a click opens its folder.
    lOutput = new QLabel(pProcess);
    lOutput->setObjectName(QStringLiteral("lOutput"));
    lOutput->setGeometry(8, 72, 264, 18);
    lOutput->setAlignment(Qt::AlignCenter);
    lOutput->setTextFormat(Qt::RichText);
    lOutput->hide();
    connect(lOutput, &QLabel::linkActivated, this, [this] { OpenOutputFolder(); });

    feedTimer_ = new QTimer(this);
    feedTimer_->setInterval(kFeedIntervalMs);
    connect(feedTimer_, &QTimer::timeout, this, &TfrmMain::ApplyFeed);
    setAcceptDrops(true);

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
        auto* trayMenu = new QMenu(this);
        trayMenu->setObjectName(QStringLiteral("TrayMenu"));
        QAction* showItem = trayMenu->addAction(QStringLiteral("显示"), this, &TfrmMain::TrayIcon1DblClick);
        showItem->setObjectName(QStringLiteral("mnuTrayShow"));
        QAction* exitItem = trayMenu->addAction(QStringLiteral("退出"), this, &QWidget::close);
        exitItem->setObjectName(QStringLiteral("mnuTrayExit"));
        TrayIcon1->setContextMenu(trayMenu);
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

    // F5: the next key after the design's F2 (open), F3 (process) and F4 (options); no other command uses it.
    FilePreview = new QAction(QStringLiteral("预览"), this);
    FilePreview->setObjectName(QStringLiteral("FilePreview"));
    FilePreview->setShortcut(Qt::Key_F5);
    FilePreview->setShortcutContext(Qt::WindowShortcut);
    FilePreview->setProperty("category", QStringLiteral("File"));
    SetHint(FilePreview, QStringLiteral("预览|转换并检查凭证，不写入文件"));
    addAction(FilePreview);
    connect(FilePreview, &QAction::triggered, this, [this] { Guarded([this] { FilePreviewExecute(); }); });

    FileOpenFolder = new QAction(QStringLiteral("打开输出文件夹"), this);
    FileOpenFolder->setObjectName(QStringLiteral("FileOpenFolder"));
    SetHint(FileOpenFolder, QStringLiteral("打开输出文件夹|打开刚写入的导入文件所在的文件夹"));
    FileOpenFolder->setEnabled(false);
    connect(FileOpenFolder, &QAction::triggered, this, &TfrmMain::OpenOutputFolder);
}

void TfrmMain::BuildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    // A menu item with its own caption runs its action; it follows the action's enabled state.
    // The shortcut shows after a tab, as the action's own shortcut already answers the key.
    auto addItem = [](QMenu* menu, QAction* action, const QString& caption, const char* name) {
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
    mnuRecent = file->addMenu(QStringLiteral("最近打开"));
    mnuRecent->setObjectName(QStringLiteral("mnuRecent"));
    addItem(file, FileSave, QStringLiteral("处理..."), "mnuFileSave");
    addItem(file, FilePreview, QStringLiteral("预览..."), "mnuFilePreview");
    FileOpenFolder->setParent(file);
    file->addAction(FileOpenFolder);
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
    RefreshRecentMenu();
}

void TfrmMain::UpdateActions() {
    FileOpen->setEnabled(openEnabled_ && !busy_);
    FileSave->setEnabled(saveEnabled_ && !busy_);
    FileOption->setEnabled(!busy_);
    FileOpenFolder->setEnabled(!outputFile_.isEmpty() && !busy_);
    FilePreview->setEnabled(saveEnabled_ && !busy_);
    if (mnuRecent) mnuRecent->setEnabled(openEnabled_ && !busy_);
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
    // Key preview: Esc reaches the window before any of its controls, the menu bar included
    // (which keeps the keyboard after a menu was closed with Esc). An open popup menu takes it first.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this && !QApplication::activePopupWidget()) {
            auto* key = static_cast<QKeyEvent*>(event);
            FormKeyDown(key);
            return key->isAccepted();
        }
    }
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
    // Minimised to the icon, one click brings the window back as it was before.
    if (isMinimized())
        showNormal();
    else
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
    // Closing under an open or a run would delete the working copy it reads: the user is asked
    // whether to stop it; the window then closes as soon as it has stopped.
    if (busy_) {
        event->ignore();
        if (!closeAfterBusy_ &&
            services_.Ask(this, QStringLiteral("KORVAT"), QStringLiteral("数据正在处理中。取消处理并退出吗？"),
                          QStringLiteral("取消处理"), QStringLiteral("继续处理"))) {
            closeAfterBusy_ = true;
            cancelRequested_ = true;
        }
        return;
    }
    FormClose();
    event->accept();
}

void TfrmMain::FormClose() {
    closed_ = true;
    adsImport->Close();
    adc.Disconnect();
    workingCopy_.Remove();
    if (TrayIcon1) TrayIcon1->hide();
    // Closing ends the program: the working folder goes now, not when the window object does.
    workFolder_.reset();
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
    const std::string address = FeedbackAddress(state_.SettingsPath());
    const std::string mail = FeedbackMailText(address);
    // Without a mail program the address is shown where it can be copied from.
    if (!services_.OpenUrl(QUrl(FromGbk(mail), QUrl::TolerantMode))) ShowFeedbackAddress(FromGbk(address));
}

void TfrmMain::ShowFeedbackAddress(const QString& address) {
    QDialog box(this);
    box.setObjectName(QStringLiteral("frmFeedbackAddress"));
    box.setWindowTitle(QStringLiteral("反馈"));
    auto* layout = new QVBoxLayout(&box);
    auto* label = new QLabel(QStringLiteral("没有找到可用的邮件程序。请把您的意见发送到以下地址："), &box);
    label->setWordWrap(true);
    auto* edit = new QLineEdit(address, &box);
    edit->setObjectName(QStringLiteral("eFeedbackAddress"));
    edit->setReadOnly(true);
    edit->selectAll();
    auto* ok = new QPushButton(QCoreApplication::translate("QPlatformTheme", "OK"), &box);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(ok, 0, Qt::AlignRight);
    services_.ShowModal(box);
}

void TfrmMain::FileOpenExecute() {
    if (busy_) return;
    FileOpenBeforeExecute();
    FileDialogRequest ask;
    ask.mode = FileDialogRequest::Mode::Open;
    ask.title = QStringLiteral("打开数据源");
    ask.filters = {QStringLiteral("金蝶凭证数据(*.dbf)")};
    ask.directory = DialogFolder(false);
    const std::optional<QString> chosen = services_.AskFile(this, ask);
    if (chosen) FileOpenAccept(*chosen);
}

void TfrmMain::FileOpenBeforeExecute() {
    if (!state_.LoadSettings()) ShowOptions();
}

void TfrmMain::FileOpenAccept(const QString& chosenFile) {
    BusyScope busy(*this);
    adsImport->Close();
    adc.Disconnect();
    outputFile_.clear();
    // The panel shows the open's stage at once: its text, the table's name, a running bar, the
    // cancel button.
    ShowOpening(*feed_);
    ApplyFeed();
    pProcess->setToolTip(QString());
    lRecCount->setText(QFileInfo(chosenFile).fileName());
    lTime->clear();
    pbProcess->setRange(0, 0);
    pMsg->show();

    const std::string chosen = ToFileSystem(chosenFile);
    OpenResult opened;
    RunInWorker([&] {
        opened = OpenSource(
            state_, adc, chosen, [this] { return WorkFolder(); }, *feed_, true);
    });
    pbProcess->setRange(0, 100);
    pbProcess->setValue(0);
    if (opened.outcome == OpenOutcome::Cancelled) {
        // Stopped: no source is open; the copy made meanwhile is gone.
        saveEnabled_ = false;
        openedTable_.clear();
        openedRecords_ = -1;
        setWindowTitle(QStringLiteral("KORVAT"));
        statusPanel0_->setToolTip(QString());
        return;
    }
    if (opened.outcome == OpenOutcome::Failed) {
        const QString failure = MessageToDisplay(opened.detail);
        pMsg->hide();
        statusPanel0_->setToolTip(failure);
        // A damaged table is named in a message box, so that the user looks at the table; with the
        // data source closed, processing stays off.
        if (opened.damaged) {
            saveEnabled_ = false;
            UpdateActions();
            services_.ShowError(this, failure);
        }
        return;
    }
    statusPanel0_->setToolTip(QString());
    workingCopy_ = std::move(opened.copy);
    saveEnabled_ = adc.IsConnected();
    openedSource_ = chosen;
    openedTable_ = QDir::toNativeSeparators(QFileInfo(chosenFile).absoluteFilePath());
    openedRecords_ = opened.records;
    ShowOpenedTable();
    RememberOpened(chosenFile);
}

void TfrmMain::ShowOpenedTable() {
    const QString name = QFileInfo(openedTable_).fileName();
    const QString count = QStringLiteral("共 %1 条记录").arg(openedRecords_);
    setWindowTitle(QStringLiteral("KORVAT - %1 (%2)").arg(name, count));
    pProcess->setText(FromGbk(kTextOpened));
    lRecCount->setText(name);
    lRecCount->setToolTip(openedTable_);
    lTime->setText(count);
    pMsg->show();
}

void TfrmMain::RememberOpened(const QString& file) {
    // The history is a convenience: a settings file that cannot be written costs only the list.
    try {
        RememberOpenedFile(state_.SettingsPath(),
                           ToFileSystem(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath())));
    } catch (const std::exception&) {
    }
    RefreshRecentMenu();
}

QStringList TfrmMain::RecentFiles() const {
    QStringList files;
    try {
        for (const std::string& file : ReadDesktopHistory(state_.SettingsPath()).recentFiles)
            files << FromFileSystem(file);
    } catch (const std::exception&) {
    }
    return files;
}

void TfrmMain::RefreshRecentMenu() {
    mnuRecent->clear();
    const QStringList files = RecentFiles();
    for (int i = 0; i < files.size(); ++i) {
        const QString file = files[i];
        QAction* item = mnuRecent->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(file)));
        item->setObjectName(QStringLiteral("mnuRecent%1").arg(i + 1));
        connect(item, &QAction::triggered, this, [this, file] { Guarded([this, file] { OpenRecentFile(file); }); });
    }
    if (files.isEmpty()) mnuRecent->addAction(QStringLiteral("（无）"))->setEnabled(false);
}

void TfrmMain::OpenRecentFile(const QString& file) {
    if (busy_) return;
    FileOpenBeforeExecute();
    FileOpenAccept(file);
}

QString TfrmMain::DialogFolder(bool save) const {
    try {
        const DesktopHistory history = ReadDesktopHistory(state_.SettingsPath());
        return FromFileSystem(save ? history.saveFolder : history.openFolder);
    } catch (const std::exception&) {
        return {};
    }
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() == 1 && urls[0].isLocalFile() && IsDbfFile(urls[0].toLocalFile()) && !busy_)
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls[0].isLocalFile() || !IsDbfFile(urls[0].toLocalFile()) || busy_) return;
    event->acceptProposedAction();
    // The open runs after the drop has ended, so the program the file came from is not kept waiting.
    const QString file = urls[0].toLocalFile();
    QTimer::singleShot(0, this, [this, file] { Guarded([this, file] { OpenRecentFile(file); }); });
}

void TfrmMain::SetPanelBusy(bool busy) {
    btCancel->setVisible(busy);
    btCancel->setEnabled(true);
    if (busy) lOutput->hide();
}

void TfrmMain::CancelClick() {
    if (!busy_) return;
    cancelRequested_ = true;
    btCancel->setEnabled(false);
}

void TfrmMain::ApplyFeed() {
    const PanelFeed::Pending pending = feed_->Take();
    if (pending.processText) pProcess->setText(FromGbk(*pending.processText));
    if (pending.statusText) statusPanel0_->setText(FromGbk(*pending.statusText));
    if (pending.recCountText) lRecCount->setText(FromGbk(*pending.recCountText));
    if (pending.timeText) lTime->setText(FromGbk(*pending.timeText));
    if (pending.progressMax) {
        // A range of 0..0 would turn the bar into a busy indicator; an empty table shows an empty bar.
        pbProcess->setRange(0, std::max(*pending.progressMax, 1));
        pbProcess->setProperty("recordCount", *pending.progressMax);
    }
    if (pending.progressPosition) pbProcess->setValue(*pending.progressPosition);
}

void TfrmMain::RunInWorker(const std::function<void()>& work) {
    std::exception_ptr error;
    feed_->Take();  // nothing of an earlier stage is shown
    QEventLoop loop;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    feedTimer_->start();
    worker->start();
    loop.exec();
    worker->wait();
    feedTimer_->stop();
    ApplyFeed();
    if (error) std::rethrow_exception(error);
}

bool TfrmMain::AskWriteUnbalanced(const CheckReport& report) {
    constexpr std::size_t kListed = 5;
    const char separator = LocaleDecimalSeparator();
    QStringList lines;
    lines << QStringLiteral("有 %1 张凭证借贷不平衡：").arg(report.unbalanced.size());
    for (std::size_t i = 0; i < report.unbalanced.size() && i < kListed; ++i)
        lines << FromGbk(UnbalancedVoucherText(report.unbalanced[i], separator));
    if (report.unbalanced.size() > kListed) lines << QStringLiteral("……");
    lines << QString() << QStringLiteral("仍然写入导入文件吗？");
    return services_.Ask(this, QStringLiteral("凭证借贷不平衡"), lines.join(QLatin1Char('\n')), QStringLiteral("写入"),
                         QStringLiteral("取消"));
}

void TfrmMain::ShowRunStarting() {
    outputFile_.clear();
    lRecCount->clear();
    lTime->clear();
    pProcess->setToolTip(QString());
    // The bar runs without a measure until the conversion knows its record count.
    pbProcess->setRange(0, 0);
    pMsg->show();
    adc.SetDatePattern(state_.DatePattern());
}

void TfrmMain::FilePreviewExecute() {
    if (busy_ || !saveEnabled_) return;
    RunResult result;
    {
        BusyScope busy(*this);
        ShowRunStarting();
        RunOptions options;
        options.check = true;
        options.write = false;
        // Nothing is written: the working folder stands in for the target folder.
        RunInWorker([&] { result = ProcessRun(state_, adc, *adsImport, WorkFolder(), outputLines_, *feed_, options); });
        if (pbProcess->maximum() == 0) pbProcess->setRange(0, 100);
        if (result.outcome == RunOutcome::Cancelled) CopyAnewAfterCancel();
        statusPanel0_->setText(pProcess->text());
        if (!result.detail.Empty()) pProcess->setToolTip(MessageToDisplay(result.detail));
    }
    if (result.outcome != RunOutcome::NotWritten) return;
    TfrmPreview preview(state_.plugin, outputLines_, CheckReportLines(result.check, LocaleDecimalSeparator()),
                        QFileInfo(openedTable_).fileName(), this);
    services_.ShowModal(preview);
}

void TfrmMain::CopyAnewAfterCancel() {
    // The renaming may have changed the working copy: it is copied anew from the user's table.
    pbProcess->setValue(0);
    try {
        RunInWorker(
            [&] { workingCopy_ = OpenWorkingCopy(adc, openedSource_, WorkFolder(), state_.plugin.SourceTable); });
    } catch (const std::exception& error) {
        saveEnabled_ = false;
        pProcess->setToolTip(ErrorText(error));
    }
}

void TfrmMain::OpenOutputFolder() {
    if (outputFile_.isEmpty()) return;
    services_.OpenUrl(QUrl::fromLocalFile(QFileInfo(outputFile_).absolutePath()));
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
    ask.directory = DialogFolder(true);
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
    ShowRunStarting();
    RunResult result;
    RunOptions options;
    options.check = true;
    // The import file never replaces the table the user opened or its working copy.
    options.sourceTables = {openedSource_, workingCopy_.Path()};
    // Asked from the worker; the window's thread asks the user while the worker waits.
    options.writeUnbalanced = [this](const CheckReport& report) {
        bool write = false;
        QMetaObject::invokeMethod(
            this, [&] { write = AskWriteUnbalanced(report); }, Qt::BlockingQueuedConnection);
        return write;
    };
    RunInWorker([&] { result = ProcessRun(state_, adc, *adsImport, folder, outputLines_, *feed_, options); });
    if (pbProcess->maximum() == 0) pbProcess->setRange(0, 100);
    if (result.outcome == RunOutcome::Cancelled) CopyAnewAfterCancel();
    statusPanel0_->setText(pProcess->text());
    // The reason behind a failure, for whoever hovers over the panel.
    if (!result.detail.Empty()) pProcess->setToolTip(MessageToDisplay(result.detail));
    if (result.outcome == RunOutcome::Written) {
        // Shown to the user: in the system's own form (backslashes on Windows).
        outputFile_ = QDir::toNativeSeparators(QFileInfo(FromFileSystem(result.outputPath)).absoluteFilePath());
        const QString shown = QDir::toNativeSeparators(outputFile_);
        lOutput->setText(
            QStringLiteral("<a href=\"folder\">%1</a>")
                .arg(fontMetrics().elidedText(shown, Qt::ElideMiddle, lOutput->width() - 8).toHtmlEscaped()));
        lOutput->setToolTip(shown + QStringLiteral("\n单击打开所在文件夹"));
        lOutput->show();
        UpdateActions();
        try {
            RememberSaveFolder(state_.SettingsPath(), ToFileSystem(QFileInfo(outputFile_).absolutePath()));
        } catch (const std::exception&) {
        }
    }
}

}  // namespace korvat::gui
