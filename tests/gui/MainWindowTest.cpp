// The main window over a temporary program folder: start-up, actions, the open and processing
// handlers with every outcome text, hints, Esc and the notification-area icon, the feedback mail.
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "core/platform/Files.h"
#include "core/run/FeedbackMail.h"
#include "core/text/PathText.h"
#include "gui/GbkText.h"
#include "gui/TfrmMain.h"
#include "gui/TfrmOption.h"
#include "gui/TfrmPreview.h"
#include "support/DbfBuilder.h"
#include "support/GuiTestSupport.h"

using namespace korvat::gui;
using namespace korvat::gui::test;
using korvat::test::Exists;
using korvat::test::ReadFile;
using korvat::test::TempDir;

namespace {

// The windows' private working folders go under a folder of this test program, not the machine's
// temporary folder, and not the program folder (which a test makes read-only).
std::string WorkRoot() {
    // A function-local static: built on the first call and shared by every later call, so all
    // windows made during the run get one and the same root path.
    static const TempDir root;
    return root.Path();
}

// The options hold a pointer to the services, not a copy; each caller here declares its
// FakeServices before the window, so the window is destroyed first and never outlives them.
std::unique_ptr<TfrmMain> MakeWindow(const ProgramFolder& folder, FakeServices& services) {
    MainWindowOptions options;
    options.settingsPath = folder.SettingsPath();
    options.workRoot = WorkRoot();
    options.services = &services;
    return std::make_unique<TfrmMain>(options);
}

// A table of the fixture's layout with many records, so that an open or a run outlasts several
// repaints (and a cancel can meet it half way).
void WriteLongTable(const std::string& path, int records) {
    // Four text fields: a six-character number and the preparer, unit and code columns. Every
    // record carries the same preparer, unit and code. Its number is i % 999999, which stays
    // within six digits; record 0 gets "0", and that is why a long run's output starts with a line
    // for 0.
    korvat::test::DbfFileWriter writer(
        path, {{"FNUM", 'C', 6, 0}, {"FPREPARE", 'C', 10, 0}, {"FAUXNAME", 'C', 10, 0}, {"FAUXCODE", 'C', 10, 0}}, {});
    for (int i = 0; i < records; ++i) writer.Append({{std::to_string(i % 999999), G("张三"), G("单位"), "C"}});
    writer.Close();
}

// Action and Widget return null when no child has that object name. Text dereferences the label
// directly, so it needs the label to exist.
QAction* Action(QWidget& window, const char* name) { return window.findChild<QAction*>(QLatin1String(name)); }
QString Text(QWidget& window, const char* name) { return window.findChild<QLabel*>(QLatin1String(name))->text(); }
QWidget* Widget(QWidget& window, const char* name) { return window.findChild<QWidget*>(QLatin1String(name)); }

// Used as an onModal answer, it stands in for a user who presses OK. It returns whatever result
// the click left on the dialog, so the window sees the same value a real OK gives.
int CloseOptionsWithOk(QDialog& dialog) {
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btOk")), Qt::LeftButton);
    return dialog.result();
}

// A program folder with the test plug-in and an operator map, and a source table elsewhere.
struct RunFixture {
    // The operator map has one line mapping one preparer name to another. The voucher table is
    // built in a throwaway ProgramFolder and its bytes are copied to source/k3.dbf, so the table
    // sits outside the program folder the window reads. The window is made last, once the settings
    // and plug-in already exist, so its start-up finds them.
    explicit RunFixture(const PluginSetup& setup = {}, bool tableHasPreparer = true) {
        folder.UsePlugin(setup, {"[OPERATOR]", "张三=王五"});
        sourceTable = QString::fromStdString(source.File("k3.dbf"));
        ProgramFolder scratch;
        korvat::test::WriteFile(sourceTable.toStdString(),
                                ReadFile(scratch.WriteVoucherTable("k3.dbf", tableHasPreparer)));
        window = MakeWindow(folder, services);
    }
    // The fake file dialog answers from the queue of fileAnswers. A call with nothing queued is a
    // cancelled dialog, as the options test further down relies on.
    void Open() {
        services.fileAnswers.push_back(sourceTable);
        window->FileOpenExecute();
    }
    // The queued name only supplies the folder: the handler replaces the file name with the
    // plug-in's own, as openAndRunWriteTheImportFile shows.
    void Run(const QString& acceptedName) {
        services.fileAnswers.push_back(acceptedName);
        window->FileSaveExecute();
    }
    // A table long enough that a run is still going when the test acts, opened in the shown window.
    TfrmMain& OpenLongTable() {
        // This overwrites the three-record table before the open, so the working copy taken by
        // Open() is the long one.
        WriteLongTable(sourceTable.toStdString(), 300000);
        Open();
        // Shown so that the isVisible checks on the panel and the cancel button in the long-run
        // tests have a real window behind them.
        window->show();
        return *window;
    }
    // Members are built in declaration order, so the constructor body can use them all. The window
    // comes last and is therefore destroyed first, before the services it points to and the
    // folders it works in.
    ProgramFolder folder;
    TempDir source;
    TempDir output;
    QString sourceTable;
    FakeServices services;
    std::unique_ptr<TfrmMain> window;
};

// A plug-in whose columns the voucher check finds by their usual names, and a table of two
// vouchers: 记-1 balances, 记-2 has 50.00 on the debit side and 40.00 on the credit side.
PluginSetup CheckedSetup() {
    // Each row is a caption, a code, a number and a field name. The first seven captions are the
    // column headers the preview's table is expected to show. The last row names FNUM, as in the
    // failure tests' plug-in setups.
    PluginSetup setup;
    setup.rows = {"日期,d,0,FDATE",       "凭证字,w,0,FGROUP",     "凭证号,n,1,FNUM",     "科目代码,a,0,FACCT",
                  "借方金额,dr,1,FDEBIT", "贷方金额,cr,1,FCREDIT", "制单人,p,0,FPREPARE", "END,End,2,FNUM"};
    return setup;
}

// The nine fields cover every column the checked setup names, plus the two auxiliary columns the
// operator map's output relies on. The numeric amounts have two decimals.
void WriteCheckedTable(const std::string& path) {
    using korvat::test::DbfField;
    const std::vector<DbfField> fields = {{"FDATE", 'C', 10, 0},    {"FGROUP", 'C', 4, 0},    {"FNUM", 'N', 6, 0},
                                          {"FACCT", 'C', 12, 0},    {"FDEBIT", 'N', 14, 2},   {"FCREDIT", 'N', 14, 2},
                                          {"FPREPARE", 'C', 10, 0}, {"FAUXNAME", 'C', 10, 0}, {"FAUXCODE", 'C', 10, 0}};
    std::vector<korvat::test::DbfRecord> records;
    // Each call adds one record with the fields in field order. All records share the date, group,
    // account and preparer; the side a record does not use is left empty.
    const auto add = [&](const char* number, const char* debit, const char* credit) {
        records.push_back({{"2007-05-01", G("记"), number, "1001", debit, credit, G("张三"), "", ""}});
    };
    // Voucher 1 is 100.00 on each side and balances. Voucher 2 is 50.00 against 40.00, a
    // difference of 10.00. The preview report is expected to contain that figure, and the run is
    // expected to ask about exactly one voucher.
    add("1", "100.00", "");
    add("1", "", "100.00");
    add("2", "50.00", "");
    add("2", "", "40.00");
    korvat::test::WriteDbf(path, fields, records);
}

// Makes a folder read-only for this process: by its mode for an ordinary user, by a read-only bind
// mount for root, whom modes do not stop. Ready() is false when neither works here (the test skips).
class ReadOnlyFolder {
  public:
    // For an ordinary user, mode 0555 removes write permission for everyone. For root, the folder
    // is bind-mounted onto itself and that mount is then remounted read-only; the remount runs
    // only when the bind succeeded. In every case ready_ comes from access(W_OK) afterwards, so it
    // reports whether writing is really refused, not whether the commands claimed success. On
    // Windows ready_ stays false.
    explicit ReadOnlyFolder(std::string path) : path_(std::move(path)) {
#ifdef _WIN32
        // A folder that refuses new files on Windows needs an access-control list of its own; the
        // test skips there (the core's tests cover the failing saves on Windows).
#else
        if (geteuid() != 0) {
            ::chmod(path_.c_str(), 0555);
        } else if (Exists("/bin/mount")) {
            mounted_ = korvat::test::RunProgram({"/bin/mount", "--bind", path_, path_}).exitCode == 0;
            if (mounted_) korvat::test::RunProgram({"/bin/mount", "-o", "remount,bind,ro", path_});
        }
        ready_ = ::access(path_.c_str(), W_OK) != 0;
#endif
    }
    // Reverses whichever change was made. A lazy unmount drops the bind mount even if something
    // still has it open. Otherwise mode 0700 gives the owner write access back, so the temporary
    // folder can be removed afterwards.
    ~ReadOnlyFolder() {
#ifndef _WIN32
        if (mounted_)
            korvat::test::RunProgram({"/bin/umount", "-l", path_});
        else
            ::chmod(path_.c_str(), 0700);
#endif
    }
    // Not copyable, so the undo in the destructor runs exactly once for each folder.
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool Ready() const { return ready_; }

  private:
    std::string path_;
    bool mounted_ = false;
    bool ready_ = false;
};

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    // Start-up with an empty program folder. The window's size, fixed panel geometry, action
    // captions, shortcuts and hints are compared against fixed values, and the progress panel
    // starts hidden.
    void windowLayoutMenuAndActions() {
        ProgramFolder folder;
        FakeServices services;
        auto window = MakeWindow(folder, services);
        QCOMPARE(window->windowTitle(), QStringLiteral("KORVAT"));
        QCOMPARE(window->centralWidget()->size(), QSize(495, 279));
        QCOMPARE(window->statusBar()->height(), 19);
        // Equal minimum and maximum sizes are what keep the user from resizing it.
        QCOMPARE(window->minimumSize(), window->maximumSize());  // not resizable
        QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(Widget(*window, "pMsg")->geometry(), QRect(112, 104, 280, 113));
        QCOMPARE(Widget(*window, "lRecCount")->geometry().topLeft(), QPoint(19, 8));
        QCOMPARE(Widget(*window, "lTime")->geometry().topLeft(), QPoint(19, 29));
        QCOMPARE(Widget(*window, "StatusPanel0")->width(), 300);
        QCOMPARE(Widget(*window, "StatusPanel1")->width(), 50);
        QVERIFY(Widget(*window, "pMsg")->isHidden());

        const struct {
            const char* name;
            const char* caption;
            QKeySequence shortcut;
            const char* hint;
        } actions[] = {
            {"HelpContents", "内容", Qt::Key_F1, "帮助目录内容"},
            {"HelpOnHelp", "帮助", Qt::SHIFT | Qt::Key_F1, "帮助"},
            {"FileOpen", "打开数据源", Qt::Key_F2, "打开数据源|打开欲导入的数据"},
            {"FileSave", "处理", Qt::Key_F3, "处理|处理数据，使之符合特定要求"},
            {"FileExit", "退出", Qt::CTRL | Qt::Key_X, "退出|退出此程序"},
            {"FileOption", "设置", Qt::Key_F4, "设置|设置各种工作参数"},
            {"actHelpAbout", "关于KORVAT", Qt::CTRL | Qt::Key_A, "关于|关于本软件"},
            {"actHelpFeedBack", "反馈", Qt::CTRL | Qt::Key_F, "反馈|向开发者反馈信息"},
        };
        // The status tip keeps the whole hint and the tool tip keeps the part before '|'. For
        // "打开数据源|打开欲导入的数据" the tool tip is "打开数据源". A hint with no '|', such as HelpContents,
        // gives both the same full text.
        for (const auto& expected : actions) {
            QAction* action = Action(*window, expected.name);
            QVERIFY2(action, expected.name);
            QCOMPARE(action->text(), QString::fromUtf8(expected.caption));
            QCOMPARE(action->shortcut(), expected.shortcut);
            QCOMPARE(action->statusTip(), QString::fromUtf8(expected.hint));
            QCOMPARE(action->toolTip(), QString::fromUtf8(expected.hint).section(QLatin1Char('|'), 0, 0));
        }

        // Each menu becomes "title:item,item,...". A separator becomes "-", and an item's text is
        // cut at the tab, so any shortcut text after it does not enter the comparison.
        QStringList menus;
        for (QAction* menu : window->menuBar()->actions()) {
            QStringList items;
            for (QAction* item : menu->menu()->actions())
                items << (item->isSeparator() ? QStringLiteral("-") : item->text().section(QLatin1Char('\t'), 0, 0));
            menus << menu->text() + QLatin1Char(':') + items.join(QLatin1Char(','));
        }
        QCOMPARE(
            menus,
            QStringList({QStringLiteral("文件:打开数据源...,最近打开,处理...,预览...,打开输出文件夹,-,设置...,-,退出"),
                         QStringLiteral("帮助:反馈...,关于KORVAT")}));
    }

    // An empty program folder has no settings and no plug-in. Only the options command stays
    // usable, and no error is reported for that.
    void startUpWithoutSettingsLeavesOpenAndProcessingDisabled() {
        ProgramFolder folder;
        FakeServices services;
        auto window = MakeWindow(folder, services);
        QVERIFY(!Action(*window, "FileOpen")->isEnabled());
        QVERIFY(!Action(*window, "FileSave")->isEnabled());
        QVERIFY(Action(*window, "FileOption")->isEnabled());
        QVERIFY(services.errors.empty());
        // The window's own working folder, under the root it was given.
        QVERIFY(window->WorkFolder().starts_with(korvat::JoinPath(WorkRoot(), "korvat-work-")));
        QVERIFY(korvat::platform::IsDirectory(window->WorkFolder()));
    }

    // A plug-in that loads enables opening, but processing waits until a source has been opened.
    void startUpWithAUsablePluginEnablesOpenOnly() {
        ProgramFolder folder;
        folder.UsePlugin(PluginSetup{});
        FakeServices services;
        auto window = MakeWindow(folder, services);
        QVERIFY(Action(*window, "FileOpen")->isEnabled());
        QVERIFY(!Action(*window, "FileSave")->isEnabled());
        // The menu item follows its action.
        QVERIFY(window->findChild<QAction*>(QStringLiteral("mnuFileOpen"))->isEnabled());
        QVERIFY(!window->findChild<QAction*>(QStringLiteral("mnuFileSave"))->isEnabled());
    }

    // A plug-in file of 32 bytes of 'x' must give exactly one error with some text, and must leave
    // both commands disabled.
    void startUpWithADamagedPluginReportsItAndDisablesBoth() {
        ProgramFolder folder;
        const std::string damaged = folder.File("damaged.pls");
        korvat::test::WriteFile(damaged, std::string(32, 'x'));
        folder.WriteSettings({"[VOUCHER]", "凭证插件=" + damaged});
        FakeServices services;
        auto window = MakeWindow(folder, services);
        QCOMPARE(services.errors.size(), std::size_t(1));
        QVERIFY(!services.errors[0].isEmpty());
        QVERIFY(!Action(*window, "FileOpen")->isEnabled());
        QVERIFY(!Action(*window, "FileSave")->isEnabled());
    }

    // Closing options with the close box disables opening even though the plug-in was usable
    // before. Pressing OK makes ShowOptions return true and enables it again.
    void optionsCloseBoxDisablesOpenAndOkEnablesIt() {
        ProgramFolder folder;
        folder.UsePlugin(PluginSetup{});
        FakeServices services;
        auto window = MakeWindow(folder, services);
        QVERIFY(Action(*window, "FileOpen")->isEnabled());
        Action(*window, "FileOption")->trigger();  // the default answer: the close box
        QCOMPARE(services.modalCount, 1);
        QVERIFY(!Action(*window, "FileOpen")->isEnabled());
        services.onModal = CloseOptionsWithOk;
        QVERIFY(window->ShowOptions());
        QVERIFY(Action(*window, "FileOpen")->isEnabled());
    }

    // With unusable settings, open first puts up the options dialog. It still shows the file
    // dialog afterwards, once, with the single table filter. No answer is queued, so that dialog
    // counts as cancelled.
    void openWithUnusableSettingsAsksForOptionsThenStillForTheFile() {
        ProgramFolder folder;
        FakeServices services;
        auto window = MakeWindow(folder, services);
        window->FileOpenExecute();  // options closed with the close box, open dialog cancelled
        QCOMPARE(services.modalCount, 1);
        QCOMPARE(services.fileDialogs.size(), std::size_t(1));
        QCOMPARE(services.fileDialogs[0].filters, QStringList({QStringLiteral("金蝶凭证数据(*.dbf)")}));
        QCOMPARE(window->StatusText(), QString());  // a cancelled open shows nothing
    }

    // The whole successful path: open, run, inspect the written file, open its folder, run a
    // second time, and hide the panel.
    void openAndRunWriteTheImportFile() {
        RunFixture fixture;
        TfrmMain& window = *fixture.window;
        // Kept so the end of the test can prove the source table was only read.
        const std::string sourceBytes = ReadFile(fixture.sourceTable.toStdString());
        fixture.Open();
        QCOMPARE(window.StatusText(), QStringLiteral("数据源打开成功!"));
        // WorkFolder() is joined to the name with no separator in between, so it must already end
        // with one.
        QCOMPARE(window.WorkingCopy(), window.WorkFolder() + "voucher.dbf");
        QVERIFY(Exists(window.WorkingCopy()));
        QVERIFY(Action(window, "FileSave")->isEnabled());
        // What was opened: the table's name and record count in the title bar and the panel.
        QCOMPARE(window.windowTitle(), QStringLiteral("KORVAT - k3.dbf (共 3 条记录)"));
        QCOMPARE(Text(window, "pProcess"), QStringLiteral("数据源打开成功!"));
        QCOMPARE(Text(window, "lRecCount"), QStringLiteral("k3.dbf"));
        QCOMPARE(Text(window, "lTime"), QStringLiteral("共 3 条记录"));
        QVERIFY(!Widget(window, "pMsg")->isHidden());
        // The folder action stays disabled until a run has written a file.
        QVERIFY(!Action(window, "FileOpenFolder")->isEnabled());

        // The typed name is ignored: the file takes the plug-in's name in the chosen folder.
        fixture.Run(QString::fromStdString(fixture.output.File("typed-name.dat")));
        // The save dialog does not confirm overwriting, and the second run below replaces an
        // existing file without any question.
        const FileDialogRequest& save = fixture.services.fileDialogs.back();
        QCOMPARE(save.title, QStringLiteral("选择保存路径"));
        QCOMPARE(save.filters, QStringList({QStringLiteral("金算盘导入文件 (*.dat)")}));
        QCOMPARE(save.defaultSuffix, QStringLiteral("dat"));
        QCOMPARE(save.fileName, QStringLiteral("import.dat"));
        QVERIFY(!save.confirmOverwrite);

        QCOMPARE(Text(window, "pProcess"), QStringLiteral("数据处理完毕!"));
        QCOMPARE(window.StatusText(), QStringLiteral("数据处理完毕!"));
        QCOMPARE(Text(window, "lRecCount"), QStringLiteral("转换数据 3 条"));
        QVERIFY(Text(window, "lTime").startsWith(QStringLiteral("耗时 ")));
        QVERIFY(Text(window, "lTime").endsWith(QStringLiteral(" 毫秒")));
        auto* bar = window.findChild<QProgressBar*>(QStringLiteral("pbProcess"));
        QCOMPARE(bar->value(), bar->maximum());
        // The fixture's window is never shown here, so isVisible is false for every child; the
        // isHidden check below tests the panel's own flag instead.
        QVERIFY(Widget(window, "pMsg")->isVisible() || !window.isVisible());
        QVERIFY(!Widget(window, "pMsg")->isHidden());
        QVERIFY(!Exists(fixture.output.File("typed-name.dat")));
        const std::string written = fixture.output.File("import.dat");
        // One tab-separated line per record with CRLF endings. The preparer of the first and third
        // records is replaced through the operator map; the second keeps the name its record had.
        QCOMPARE(ReadFile(written), G("1\t王五\tC1\r\n2\t李四\tC2\r\n3\t王五\tC3\r\n"));
        QCOMPARE(window.SaveFileName(), QString::fromStdString(written));
        QCOMPARE(window.OutputLines().Count(), 3);
        // What was written: the import file's full path, and an action that opens its folder.
        QCOMPARE(window.OutputFile(), QString::fromStdString(written));
        QVERIFY(!Widget(window, "lOutput")->isHidden());
        QVERIFY(Widget(window, "lOutput")->toolTip().startsWith(QString::fromStdString(written)));
        QVERIFY(Widget(window, "btCancel")->isHidden());
        QVERIFY(Action(window, "FileOpenFolder")->isEnabled());
        Action(window, "FileOpenFolder")->trigger();
        // The folder opened is the chosen output folder, not the file.
        QCOMPARE(fixture.services.urls.back(), QUrl::fromLocalFile(QString::fromStdString(fixture.output.Path())));
        QCOMPARE(ReadFile(fixture.sourceTable.toStdString()), sourceBytes);  // the user's file is never written
        QVERIFY(Action(window, "FileSave")->isEnabled());

        // A second run over the same open source writes the file again.
        korvat::test::WriteFile(written, "old");
        fixture.Run(QString::fromStdString(fixture.output.File("x.dat")));
        QCOMPARE(ReadFile(written), G("1\t王五\tC1\r\n2\t李四\tC2\r\n3\t王五\tC3\r\n"));

        // Clicking the panel hides it; the status bar keeps its text.
        QTest::mouseClick(Widget(window, "pProcess"), Qt::LeftButton);
        QVERIFY(Widget(window, "pMsg")->isHidden());
        QCOMPARE(window.StatusText(), QStringLiteral("数据处理完毕!"));
    }

    // The chosen folder's name contains a colon. The file must land inside that exact folder under
    // the plug-in's name.
    void aColonInTheChosenFolderIsPartOfItsName() {
        RunFixture fixture;
        fixture.Open();
        const std::string folder = fixture.output.File("2007:05");
        QVERIFY(QDir().mkpath(QString::fromStdString(folder)));
        fixture.Run(QString::fromStdString(folder + "/x.dat"));
        QCOMPARE(fixture.window->StatusText(), QStringLiteral("数据处理完毕!"));
        QVERIFY(Exists(folder + "/import.dat"));
    }

    // Uses the shipped sample table, plug-in and settings. A missing sample fails the test instead
    // of skipping it.
    void runOfTheSample() {
        const std::string table = ExampleFile("k3-sample.dbf");
        const std::string plugin = ExampleFile("k3-10.3-jinsuanpan.pls");
        const std::string settings = ExampleFile("korvat.ini");
        QVERIFY2(!table.empty() && !plugin.empty() && !settings.empty(), "the sample files are not in examples/");
        ProgramFolder folder;
        korvat::test::WriteFile(folder.SettingsPath(), ReadFile(settings));
        korvat::test::WriteFile(folder.File("k3-10.3-jinsuanpan.pls"), ReadFile(plugin));
        TempDir output;
        FakeServices services;
        auto window = MakeWindow(folder, services);
        QVERIFY(Action(*window, "FileOpen")->isEnabled());
        // Two answers are queued: the first is taken by the open dialog, the second by the save
        // dialog.
        services.fileAnswers = {QString::fromStdString(table), QString::fromStdString(output.File("pzdr.dat"))};
        window->FileOpenExecute();
        QCOMPARE(window->StatusText(), QStringLiteral("数据源打开成功!"));
        window->FileSaveExecute();
        QCOMPARE(Text(*window, "pProcess"), QStringLiteral("数据处理完毕!"));
        QCOMPARE(window->StatusText(), QStringLiteral("数据处理完毕!"));
        const std::string written = ReadFile(output.File("pzdr.dat"));
        QVERIFY(!written.empty());
        // Each output line ends with CRLF, so the line count kept by the window must equal the
        // number of '\n' bytes.
        QVERIFY(written.ends_with("\r\n"));
        QCOMPARE(window->OutputLines().Count(), static_cast<int>(std::count(written.begin(), written.end(), '\n')));
        // The desktop program and the command line make the same file from the same inputs.
        TempDir cliOutput;
        const auto cli =
            korvat::test::RunCli({"convert", "--settings", folder.SettingsPath(), table, cliOutput.Path()});
        QVERIFY2(cli.exitCode == 0, cli.err.c_str());
        QCOMPARE(written, ReadFile(cliOutput.File("pzdr.dat")));
    }

    // Each row changes one thing from a working run: the source line's version, a last row naming
    // a field the table lacks, a table without the preparer column (with a plug-in that has no
    // preparer row), or an output folder that does not exist.
    void eachFailedRunShowsItsTextAndWritesNothing_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("lastRow");
        QTest::addColumn<bool>("tableHasPreparer");
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("version rejected") << "K3,10.30,voucher.dbf"
                                          << "END,End,2,FNUM" << true << true << "转换失败，数据源版本不符合要求！";
        QTest::newRow("conversion failed") << "K3,10.3,voucher.dbf"
                                           << "END,End,2,NOFIELD" << true << true << "转换失败，数据源不符合要求！";
        QTest::newRow("renaming failed") << "K3,10.3,voucher.dbf"
                                         << "END,End,2,FNUM" << false << true << "更新数据失败!";
        QTest::newRow("save failed") << "K3,10.3,voucher.dbf"
                                     << "END,End,2,FNUM" << true << false << "文件保存失败!";
    }
    // The open succeeds every time, so each failure belongs to the run. Its text goes to both the
    // panel and the status bar, and the output folder stays empty. That includes the
    // missing-folder row, where nothing is ever created. Processing stays enabled so the user can
    // try again.
    void eachFailedRunShowsItsTextAndWritesNothing() {
        QFETCH(QString, source);
        QFETCH(QString, lastRow);
        QFETCH(bool, tableHasPreparer);
        QFETCH(bool, folderExists);
        QFETCH(QString, outcome);
        PluginSetup setup;
        setup.source = source.toStdString();
        // Without a preparer the rows are replaced. In both cases the last row is then set from
        // the data, so lastRow decides the final line either way.
        if (!tableHasPreparer) setup.rows = {"FNUM,No,2,FNUM", "单位,Unit,2,_M_", "END,End,2,FNUM"};
        setup.rows.back() = lastRow.toStdString();
        RunFixture fixture(setup, tableHasPreparer);
        fixture.Open();
        QCOMPARE(fixture.window->StatusText(), QStringLiteral("数据源打开成功!"));
        const std::string folder = folderExists ? fixture.output.Path() : fixture.output.File("missing");
        fixture.Run(QString::fromStdString(folder + "/import.dat"));
        QCOMPARE(Text(*fixture.window, "pProcess"), outcome);
        QCOMPARE(fixture.window->StatusText(), outcome);
        QVERIFY(korvat::test::ListDir(fixture.output.Path()).empty());
        QVERIFY(Action(*fixture.window, "FileSave")->isEnabled());
    }

    // MakeNode may be unsupported on a platform, and its reason becomes the skip message. The
    // error has to name the file and say that it is not a regular file, and opening stays
    // disabled.
    void anUnusablePluginFileIsNamedAndNotRead() {
        // A FIFO as the plug-in once hung the program at start; it is refused before any read.
        ProgramFolder folder;
        const std::string fifo = folder.File("plugin.pls");
        std::string why;
        if (!korvat::test::MakeNode(fifo, korvat::test::NodeKind::Fifo, &why)) QSKIP(why.c_str());
        folder.WriteSettings({"[VOUCHER]", "凭证插件=" + fifo});
        FakeServices services;
        auto window = MakeWindow(folder, services);
        QCOMPARE(services.errors.size(), std::size_t(1));
        QVERIFY2(services.errors[0].contains(QStringLiteral("plugin.pls: not a regular file")),
                 qPrintable(services.errors[0]));
        QVERIFY(!Action(*window, "FileOpen")->isEnabled());
    }

    // Each row makes the plug-in's target file name collide with a file in the program folder.
    void theImportFileNeverReplacesTheSettingsFileOrThePlugin_data() {
        QTest::addColumn<QString>("targetName");
        QTest::newRow("settings file") << "korvat.ini";
        QTest::newRow("plug-in") << "test.pls";
    }
    // The save goes into the program folder itself, where the target name is the settings file or
    // the plug-in. The run has to end in a save failure and leave both files intact.
    void theImportFileNeverReplacesTheSettingsFileOrThePlugin() {
        QFETCH(QString, targetName);
        PluginSetup setup;
        setup.target = "JSP,7.0," + targetName.toStdString();
        RunFixture fixture(setup);
        const std::string settings = ReadFile(fixture.folder.SettingsPath());
        const std::string pluginPath = fixture.folder.File("test.pls");
        const std::string plugin = ReadFile(pluginPath);
        fixture.Open();
        QCOMPARE(fixture.window->StatusText(), QStringLiteral("数据源打开成功!"));
        fixture.Run(QString::fromStdString(fixture.folder.File("import.dat")));
        QCOMPARE(fixture.window->StatusText(), QStringLiteral("文件保存失败!"));
        QVERIFY2(Text(*fixture.window, "pProcess") == QStringLiteral("文件保存失败!"), "outcome");
        // The settings file is still the settings file: the window records its history (recent
        // tables, dialog folders) there, but every line it had stays and no import line came in.
        const std::string after = ReadFile(fixture.folder.SettingsPath());
        // Import lines are tab-separated, so any tab in the settings file would mean import text
        // got into it.
        QVERIFY2(after.find('\t') == std::string::npos, after.c_str());
        // Splits the old settings at '\n'. On the last line find returns npos, min turns that into
        // the string's size, and start moves past the end, which ends the loop. For "a\nb" the
        // lines are "a" and "b". Each one must still appear somewhere in the new file.
        std::size_t start = 0;
        while (start < settings.size()) {
            const std::size_t end = std::min(settings.find('\n', start), settings.size());
            const std::string line = settings.substr(start, end - start);
            QVERIFY2(after.find(line) != std::string::npos, line.c_str());
            start = end + 1;
        }
        QCOMPARE(ReadFile(pluginPath), plugin);
    }

    // A missing file fails the open. Before any good open, processing stays disabled. After a good
    // open, the earlier source stays in use, so processing stays enabled.
    void aFailedOpenKeepsTheProcessingState() {
        RunFixture fixture;
        fixture.services.fileAnswers = {QString::fromStdString(fixture.source.File("missing.dbf"))};
        fixture.window->FileOpenExecute();
        QCOMPARE(fixture.window->StatusText(), QStringLiteral("数据源打开失败!"));
        QVERIFY(!Action(*fixture.window, "FileSave")->isEnabled());
        fixture.Open();
        QVERIFY(Action(*fixture.window, "FileSave")->isEnabled());
        fixture.services.fileAnswers = {QString::fromStdString(fixture.source.File("missing.dbf"))};
        fixture.window->FileOpenExecute();
        QCOMPARE(fixture.window->StatusText(), QStringLiteral("数据源打开失败!"));
        QVERIFY(Action(*fixture.window, "FileSave")->isEnabled());
    }

    void aDamagedTableEndsTheOpenWithItsReason_data() {
        QTest::addColumn<bool>("openedBefore");
        QTest::addColumn<bool>("textFile");
        QTest::newRow("table cut in half") << false << false;
        QTest::newRow("text file named .dbf") << false << true;
        QTest::newRow("table cut in half, after a good open") << true << false;
    }
    // A truncated table or a text file with a .dbf name gives one error naming the file. Unlike a
    // missing file, this disables processing even after an earlier good open, because the working
    // copy is removed. The damaged file itself is left as it was.
    void aDamagedTableEndsTheOpenWithItsReason() {
        QFETCH(bool, openedBefore);
        QFETCH(bool, textFile);
        RunFixture fixture;
        if (openedBefore) {
            fixture.Open();
            QVERIFY(Action(*fixture.window, "FileSave")->isEnabled());
        }
        const std::string good = ReadFile(fixture.sourceTable.toStdString());
        const std::string damaged =
            textFile ? std::string("FNUM,FPREPARE\r\n1,zhang\r\n") : good.substr(0, good.size() / 2);
        const std::string path = fixture.source.File("damaged.dbf");
        korvat::test::WriteFile(path, damaged);
        fixture.services.fileAnswers = {QString::fromStdString(path)};
        fixture.window->FileOpenExecute();

        QCOMPARE(fixture.window->StatusText(), QStringLiteral("数据源打开失败!"));
        QCOMPARE(fixture.services.errors.size(), std::size_t(1));
        QVERIFY2(fixture.services.errors[0].contains(QStringLiteral("damaged.dbf")),
                 qPrintable(fixture.services.errors[0]));
        QVERIFY(!Action(*fixture.window, "FileSave")->isEnabled());
        QVERIFY(!Exists(fixture.window->WorkFolder() + "voucher.dbf"));  // no damaged working copy is kept
        QCOMPARE(ReadFile(path), damaged);
    }

    // A table at the window's own working-copy path is refused as a source, and processing stays
    // disabled.
    void theWorkingCopyItselfIsRefusedAndNeverDeleted() {
        RunFixture fixture;
        const std::string own = fixture.window->WorkFolder() + "voucher.dbf";
        korvat::test::WriteFile(own, ReadFile(fixture.sourceTable.toStdString()));
        fixture.services.fileAnswers = {QString::fromStdString(own)};
        fixture.window->FileOpenExecute();
        QCOMPARE(fixture.window->StatusText(), QStringLiteral("数据源打开失败!"));
        QVERIFY(!Action(*fixture.window, "FileSave")->isEnabled());
    }

    // Everything is read before the folder is made read-only, because afterwards the listing is
    // only compared.
    void aReadOnlyProgramFolderStillOpensAndFailsTheSettingsWriteCleanly() {
        // The settings file lives in the program folder; the working copy in the window's own folder.
        RunFixture fixture;
        const std::string settingsBefore = ReadFile(fixture.folder.SettingsPath());
        const std::string sourceBefore = ReadFile(fixture.sourceTable.toStdString());
        const auto filesBefore = korvat::test::ListDir(fixture.folder.Path());
        const ReadOnlyFolder readOnly(fixture.folder.Path());
        // Here Ready() is false on Windows, and wherever neither the mode nor a mount took effect.
        if (!readOnly.Ready()) QSKIP("cannot make a folder read-only here");

        fixture.Open();
        QCOMPARE(fixture.window->StatusText(), QStringLiteral("数据源打开成功!"));
        QVERIFY(Action(*fixture.window, "FileSave")->isEnabled());
        QVERIFY(fixture.services.errors.empty());  // the recent list that could not be stored is no error

        // Changing a field makes OK have something to store. ShowOptions still returns true when
        // the store fails; the failure arrives as exactly one error.
        fixture.services.onModal = [](QDialog& dialog) {
            dialog.findChild<QLineEdit*>(QStringLiteral("eCustomer"))->setText(QStringLiteral("顾客"));
            return CloseOptionsWithOk(dialog);
        };
        QVERIFY(fixture.window->ShowOptions());
        QCOMPARE(fixture.services.errors.size(), std::size_t(1));
        QVERIFY(fixture.services.errors[0].startsWith(QStringLiteral("Unable to write to ")));

        QCOMPARE(ReadFile(fixture.folder.SettingsPath()), settingsBefore);
        QCOMPARE(ReadFile(fixture.sourceTable.toStdString()), sourceBefore);
        QCOMPARE(korvat::test::ListDir(fixture.folder.Path()), filesBefore);  // no partial copy, no temp file
    }

    // The first block puts a voucher.dbf in the program folder, not in the window's working
    // folder, and closes the window without opening anything: that file must survive. After a real
    // open, the exit command removes the working copy and the working folder, but not the source
    // table.
    void closingDeletesTheWorkingCopyOnlyAfterAnOpen() {
        {
            RunFixture fixture;
            const std::string stray = fixture.folder.File("voucher.dbf");
            korvat::test::WriteFile(stray, "not ours yet");
            fixture.window->close();
            QVERIFY(Exists(stray));
        }
        RunFixture fixture;
        fixture.Open();
        const std::string copy = fixture.window->WorkingCopy();
        const std::string work = fixture.window->WorkFolder();
        QVERIFY(Exists(copy));
        Action(*fixture.window, "FileExit")->trigger();
        QVERIFY(!Exists(copy));
        QVERIFY(!Exists(work));  // the window's working folder goes with it
        QVERIFY(Exists(fixture.sourceTable.toStdString()));
    }

    // FileSaveExecute keeps the event loop running until the run ends, so a zero-delay timer fires
    // while the run is still going. Its lambda records the window's state at that moment.
    void commandsWaitWhileARunIsUnderWay() {
        RunFixture fixture;
        fixture.Open();
        TfrmMain& window = *fixture.window;
        window.show();
        bool sawBusy = false, openEnabled = true, saveEnabled = true, optionsEnabled = true, stillVisible = false;
        QTimer::singleShot(0, &window, [&] {
            sawBusy = window.Busy();
            openEnabled = Action(window, "FileOpen")->isEnabled();
            saveEnabled = Action(window, "FileSave")->isEnabled();
            optionsEnabled = Action(window, "FileOption")->isEnabled();
            window.close();  // refused while the run reads the working copy
            stillVisible = window.isVisible();
        });
        fixture.Run(QString::fromStdString(fixture.output.File("import.dat")));
        QVERIFY(sawBusy);
        // The close asked whether to cancel. The fake's default answer declines, so the run went
        // on to finish normally.
        QCOMPARE(fixture.services.questions.size(), std::size_t(1));  // whether to cancel: no
        QCOMPARE(fixture.services.questions[0].yes, QStringLiteral("取消处理"));
        QVERIFY(!openEnabled);
        QVERIFY(!saveEnabled);
        QVERIFY(!optionsEnabled);
        QVERIFY(stillVisible);
        QCOMPARE(window.StatusText(), QStringLiteral("数据处理完毕!"));
        QVERIFY(Action(window, "FileOpen")->isEnabled());
        QVERIFY(Action(window, "FileSave")->isEnabled());
    }

    // A zero-interval timer fires whenever the event loop is free. It counts ticks and records
    // whether the bar ever stood strictly between 0 and its maximum, and whether the time label
    // ever showed the per-record text.
    void aLongRunMovesTheProgressWhileItWorks() {
        RunFixture fixture;
        TfrmMain& window = fixture.OpenLongTable();
        QCOMPARE(window.OpenedRecordCount(), 300000);
        auto* bar = window.findChild<QProgressBar*>(QStringLiteral("pbProcess"));
        bool movedMidway = false;
        bool countedMidway = false;
        int ticks = 0;
        QTimer sampler;
        sampler.setInterval(0);
        connect(&sampler, &QTimer::timeout, &window, [&] {
            ++ticks;  // the window's own thread goes on answering
            movedMidway |= bar->value() > 0 && bar->value() < bar->maximum();
            countedMidway |= Text(window, "lTime").startsWith(QStringLiteral("正在转换第 "));
        });
        sampler.start();
        fixture.Run(QString::fromStdString(fixture.output.File("import.dat")));
        sampler.stop();
        QCOMPARE(Text(window, "pProcess"), QStringLiteral("数据处理完毕!"));
        QCOMPARE(Text(window, "lRecCount"), QStringLiteral("转换数据 300000 条"));
        QVERIFY(movedMidway);
        QVERIFY(countedMidway);
        // More than ten ticks shows that the loop kept turning all through a 300000-record run.
        QVERIFY(ticks > 10);

        // A second run starts from an empty bar, not from the first run's end.
        int firstValue = -2;
        QTimer::singleShot(0, &window, [&] { firstValue = bar->maximum() == 0 ? -1 : bar->value(); });
        fixture.Run(QString::fromStdString(fixture.output.File("import.dat")));
        QVERIFY2(firstValue == -1 || firstValue < bar->maximum(), qPrintable(QString::number(firstValue)));
    }

    // Each fixture has its own window and working folder. The second, three-record run starts and
    // finishes inside the first window's long run, through the event loop that the first run keeps
    // turning.
    void twoWindowsProcessDifferentTablesAtOnce() {
        RunFixture first;
        WriteLongTable(first.sourceTable.toStdString(), 200000);
        RunFixture second;  // the small table of three records
        first.Open();
        second.Open();
        QVERIFY(first.window->WorkingCopy() != second.window->WorkingCopy());
        bool secondRanInside = false;
        QTimer::singleShot(0, first.window.get(), [&] {
            QVERIFY(first.window->Busy());
            second.Run(QString::fromStdString(second.output.File("import.dat")));
            secondRanInside = first.window->Busy();
            // Closing the second window leaves the first one's copy alone.
            second.window->close();
            QVERIFY(Exists(first.window->WorkingCopy()));
        });
        first.Run(QString::fromStdString(first.output.File("import.dat")));
        QVERIFY(secondRanInside);
        QCOMPARE(Text(*first.window, "pProcess"), QStringLiteral("数据处理完毕!"));
        QCOMPARE(Text(*first.window, "lRecCount"), QStringLiteral("转换数据 200000 条"));
        QCOMPARE(ReadFile(second.output.File("import.dat")), G("1\t王五\tC1\r\n2\t李四\tC2\r\n3\t王五\tC3\r\n"));
        const std::string firstFile = ReadFile(first.output.File("import.dat"));
        // One line per record of the long table. Record 0 gives the first line, with the preparer
        // mapped by the operator map.
        QCOMPARE(std::count(firstFile.begin(), firstFile.end(), '\n'), 200000L);
        QVERIFY(firstFile.starts_with(G("0\t王五\tC\r\n")));
    }

    // The sampler clicks cancel only once the bar has a real range, has started to move, and the
    // button is visible and enabled. After the cancel, no import file exists, the button is
    // hidden, no output file is recorded, and both commands work again.
    void aCancelMidRunLeavesNoImportFileAndAUsableWindow() {
        RunFixture fixture;
        TfrmMain& window = fixture.OpenLongTable();
        auto* bar = window.findChild<QProgressBar*>(QStringLiteral("pbProcess"));
        auto* cancel = window.findChild<QPushButton*>(QStringLiteral("btCancel"));
        bool cancelShown = false;
        QTimer sampler;
        sampler.setInterval(0);
        connect(&sampler, &QTimer::timeout, &window, [&] {
            if (bar->maximum() > 1 && bar->value() > 0 && cancel->isVisible() && cancel->isEnabled()) {
                cancelShown = true;
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
        });
        sampler.start();
        fixture.Run(QString::fromStdString(fixture.output.File("import.dat")));
        sampler.stop();
        QVERIFY(cancelShown);
        QCOMPARE(Text(window, "pProcess"), QStringLiteral("处理已取消!"));
        QCOMPARE(window.StatusText(), QStringLiteral("处理已取消!"));
        QVERIFY(korvat::test::ListDir(fixture.output.Path()).empty());
        QVERIFY(cancel->isHidden());
        QVERIFY(Action(window, "FileSave")->isEnabled());
        QVERIFY(Action(window, "FileOpen")->isEnabled());
        QVERIFY(window.OutputFile().isEmpty());

        // The window goes on: the next run writes the whole file.
        fixture.Run(QString::fromStdString(fixture.output.File("import.dat")));
        QCOMPARE(Text(window, "pProcess"), QStringLiteral("数据处理完毕!"));
        const std::string written = ReadFile(fixture.output.File("import.dat"));
        // A full second run writes all 300000 lines, so nothing from the cancelled run is left
        // behind.
        QCOMPARE(std::count(written.begin(), written.end(), '\n'), 300000L);
    }

    // The open of a 200000-record table is cancelled from inside, while the panel shows the
    // opening text. No source stays open: processing is disabled, the title has no table, and
    // there is no working copy. A second open of the same table then succeeds.
    void aCancelledOpenLeavesNoSourceOpen() {
        RunFixture fixture;
        WriteLongTable(fixture.sourceTable.toStdString(), 200000);
        TfrmMain& window = *fixture.window;
        window.show();
        QTimer::singleShot(0, &window, [&] {
            QVERIFY(window.Busy());
            QVERIFY(!Widget(window, "pMsg")->isHidden());
            QCOMPARE(Text(window, "pProcess"), QStringLiteral("数据源打开中，请稍候......"));
            QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("btCancel")), Qt::LeftButton);
        });
        fixture.Open();
        QCOMPARE(window.StatusText(), QStringLiteral("数据源打开已取消!"));
        QVERIFY(!Action(window, "FileSave")->isEnabled());
        QCOMPARE(window.windowTitle(), QStringLiteral("KORVAT"));
        QVERIFY(!Exists(window.WorkFolder() + "voucher.dbf"));
        fixture.Open();
        QCOMPARE(window.StatusText(), QStringLiteral("数据源打开成功!"));
        QVERIFY(Action(window, "FileSave")->isEnabled());
    }

    // The fake answers yes this time, so the close cancels the run. The window hides once the run
    // has stopped, which QTRY_VERIFY polls for. The working folder is then gone and no output was
    // written.
    void closingDuringARunAsksAndClosesOnceItHasStopped() {
        RunFixture fixture;
        TfrmMain& window = fixture.OpenLongTable();
        const std::string work = window.WorkFolder();
        fixture.services.questionAnswer = true;
        QTimer::singleShot(0, &window, [&] { window.close(); });
        fixture.Run(QString::fromStdString(fixture.output.File("import.dat")));
        QCOMPARE(fixture.services.questions.size(), std::size_t(1));
        QCOMPARE(Text(window, "pProcess"), QStringLiteral("处理已取消!"));
        QTRY_VERIFY(!window.isVisible());
        QVERIFY(!Exists(work));
        QVERIFY(korvat::test::ListDir(fixture.output.Path()).empty());
    }

    // The recent list puts the newest table first. A second open of a table copied into the output
    // folder makes that folder the open dialog's next start.
    void recentTablesAndTheDialogsRememberTheirFolders() {
        RunFixture fixture;
        TfrmMain& window = *fixture.window;
        const QString other = QString::fromStdString(fixture.output.File("k3-other.dbf"));
        QVERIFY(QFile::copy(fixture.sourceTable, other));
        QVERIFY(window.RecentFiles().isEmpty());
        fixture.Open();
        fixture.services.fileAnswers.push_back(other);
        window.FileOpenExecute();
        QCOMPARE(window.RecentFiles(), QStringList({other, fixture.sourceTable}));
        // The open dialog starts in the folder of the table opened last.
        window.FileOpenExecute();  // cancelled
        QCOMPARE(QDir::toNativeSeparators(fixture.services.fileDialogs.back().directory),
                 QString::fromStdString(fixture.output.Path()));
        QCOMPARE(window.OpenedTable(), other);

        // The second entry is the older table. Triggering it reopens that table and moves it back
        // to the front of the list.
        auto* first = window.findChild<QAction*>(QStringLiteral("mnuRecent2"));
        QVERIFY(first);
        QVERIFY(first->text().endsWith(fixture.sourceTable));
        first->trigger();
        QCOMPARE(window.OpenedTable(), fixture.sourceTable);
        QCOMPARE(window.RecentFiles(), QStringList({fixture.sourceTable, other}));

        // Kept in the settings file: a new window has the same list; at most eight are kept.
        FakeServices services;
        // A new window on the same program folder reads the same list back from the settings file.
        auto again = MakeWindow(fixture.folder, services);
        QCOMPARE(again->RecentFiles(), QStringList({fixture.sourceTable, other}));

        // The save dialog starts in the folder written into last.
        const std::string saved = fixture.source.File("out");
        QVERIFY(QDir().mkpath(QString::fromStdString(saved)));
        // Two runs: the second save dialog starts in the folder the first run wrote into.
        fixture.Run(QString::fromStdString(saved + "/x.dat"));
        fixture.Run(QString::fromStdString(saved + "/x.dat"));
        QCOMPARE(QDir::toNativeSeparators(fixture.services.fileDialogs.back().directory),
                 QString::fromStdString(saved));

        // A table that is gone fails its open as any open does.
        QVERIFY(QFile::remove(other));
        window.findChild<QAction*>(QStringLiteral("mnuRecent2"))->trigger();
        QCOMPARE(window.StatusText(), QStringLiteral("数据源打开失败!"));
    }

    void aDroppedTableIsOpened() {
        RunFixture fixture;
        TfrmMain& window = *fixture.window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Sends a drag-enter and, when it is accepted and drop is set, a drop. The return value
        // says whether the window accepted the enter.
        const auto drag = [&](const QString& file, bool drop) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(file)});
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &enter);
            if (drop && enter.isAccepted()) {
                QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(&window, &dropped);
            }
            return enter.isAccepted();
        };
        // A .txt file is refused at the enter stage. The .dbf is accepted and opened; QTRY_COMPARE
        // polls until the opened table is set.
        QVERIFY(!drag(QString::fromStdString(fixture.source.File("notes.txt")), false));
        QVERIFY(drag(fixture.sourceTable, true));
        QTRY_COMPARE(window.OpenedTable(), fixture.sourceTable);
        QCOMPARE(window.StatusText(), QStringLiteral("数据源打开成功!"));
        QVERIFY(Action(window, "FileSave")->isEnabled());
    }

    // With a notification area, Esc hides the window. Esc that closes the open File menu only
    // closes the menu; the next Esc, sent to the menu bar, still reaches the window and hides it.
    void escapeStillHidesAfterAMenuWasClosedWithEscape() {
        ProgramFolder folder;
        FakeServices services;
        services.tray = true;
        auto window = MakeWindow(folder, services);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QMenu* file = window->findChild<QMenu*>(QStringLiteral("mnuFile"));
        QMenuBar* bar = window->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
        QVERIFY(QTest::qWaitForWindowExposed(file));
        QTest::keyClick(file, Qt::Key_Escape);
        QTRY_VERIFY(!file->isVisible());
        QVERIFY(window->isVisible());
        // The menu bar keeps the keyboard now; the window still sees Esc first.
        QTest::keyClick(bar, Qt::Key_Escape);
        QVERIFY(window->isHidden());
    }

    // The fake modal answer reads the preview dialog's table, headers, report and title, then
    // accepts it. There are four rows, one per record. The debit 100.00 is shown as "100". The
    // report names voucher 2, does not name voucher 1, and contains the 10.00 difference between
    // 50.00 and 40.00.
    void previewShowsTheImportLinesAndTheCheckReportAndWritesNothing() {
        RunFixture fixture(CheckedSetup());
        WriteCheckedTable(fixture.sourceTable.toStdString());
        TfrmMain& window = *fixture.window;
        QVERIFY(!Action(window, "FilePreview")->isEnabled());  // nothing open yet
        fixture.Open();
        QAction* preview = Action(window, "FilePreview");
        QVERIFY(preview->isEnabled());
        QCOMPARE(preview->shortcut(), QKeySequence(Qt::Key_F5));
        QStringList headers;
        QString report, firstDebit, title;
        int rows = -1;
        fixture.services.onModal = [&](QDialog& dialog) {
            auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("sgLines"));
            rows = table->rowCount();
            for (int c = 0; c < table->columnCount(); ++c) headers << table->horizontalHeaderItem(c)->text();
            firstDebit = table->item(0, 4)->text();
            report = dialog.findChild<QPlainTextEdit*>(QStringLiteral("mReport"))->toPlainText();
            title = dialog.windowTitle();
            dialog.accept();
            return dialog.result();
        };
        preview->trigger();
        QCOMPARE(rows, 4);
        QCOMPARE(headers, QStringList({QStringLiteral("日期"), QStringLiteral("凭证字"), QStringLiteral("凭证号"),
                                       QStringLiteral("科目代码"), QStringLiteral("借方金额"),
                                       QStringLiteral("贷方金额"), QStringLiteral("制单人")}));
        QCOMPARE(firstDebit, QStringLiteral("100"));
        QCOMPARE(title, QStringLiteral("预览 - k3.dbf"));
        QVERIFY2(report.contains(QStringLiteral("凭证号 2")), qPrintable(report));
        QVERIFY2(!report.contains(QStringLiteral("凭证号 1，")), qPrintable(report));
        QVERIFY(report.contains(QStringLiteral("10.00")));
        QVERIFY(korvat::test::ListDir(fixture.output.Path()).empty());
        QVERIFY(fixture.services.questions.empty());  // a preview asks nothing: it writes nothing
        QVERIFY(Action(window, "FileSave")->isEnabled());

        // More than a thousand lines: the first thousand are shown, the label says how many there are.
        RunFixture large;
        WriteLongTable(large.sourceTable.toStdString(), 1500);
        large.Open();
        QString label;
        large.services.onModal = [&](QDialog& dialog) {
            rows = dialog.findChild<QTableWidget*>(QStringLiteral("sgLines"))->rowCount();
            label = dialog.findChild<QLabel*>(QStringLiteral("lLines"))->text();
            report = dialog.findChild<QPlainTextEdit*>(QStringLiteral("mReport"))->toPlainText();
            dialog.accept();
            return dialog.result();
        };
        Action(*large.window, "FilePreview")->trigger();
        QCOMPARE(rows, 1000);
        QCOMPARE(label, QStringLiteral("导入文件的前 1000 行（共 1500 行）"));
        // The test plug-in names none of the check's columns: one line says so, nothing is checked.
        QVERIFY2(report.startsWith(QStringLiteral("未检查凭证")), qPrintable(report));
    }

    // The answers are queued: no for the first run, yes for the second. On no, nothing is written
    // and the panel gives the unbalanced text. On yes, the file has four lines, one per record.
    // The question is asked while the window is still busy.
    void anUnbalancedTableIsWrittenOnlyWhenTheUserSaysSo() {
        RunFixture fixture(CheckedSetup());
        WriteCheckedTable(fixture.sourceTable.toStdString());
        fixture.Open();
        TfrmMain& window = *fixture.window;
        fixture.services.questionAnswers = {false, true};
        bool busyWhileAsked = false;
        fixture.services.onQuestion = [&] { busyWhileAsked = window.Busy(); };
        fixture.Run(QString::fromStdString(fixture.output.File("import.dat")));
        QCOMPARE(fixture.services.questions.size(), std::size_t(1));
        const auto& question = fixture.services.questions[0];
        QCOMPARE(question.yes, QStringLiteral("写入"));
        QCOMPARE(question.no, QStringLiteral("取消"));
        QVERIFY2(question.text.startsWith(QStringLiteral("有 1 张凭证借贷不平衡")), qPrintable(question.text));
        QVERIFY(question.text.contains(QStringLiteral("凭证号 2")));
        QVERIFY(busyWhileAsked);
        QCOMPARE(Text(window, "pProcess"), QStringLiteral("凭证借贷不平衡，未写入文件!"));
        QCOMPARE(window.StatusText(), QStringLiteral("凭证借贷不平衡，未写入文件!"));
        QVERIFY(korvat::test::ListDir(fixture.output.Path()).empty());

        fixture.Run(QString::fromStdString(fixture.output.File("import.dat")));
        QCOMPARE(fixture.services.questions.size(), std::size_t(2));
        QCOMPARE(Text(window, "pProcess"), QStringLiteral("数据处理完毕!"));
        const std::string written = ReadFile(fixture.output.File("import.dat"));
        QCOMPARE(std::count(written.begin(), written.end(), '\n'), 4L);
    }

    // showStatusText on an action puts the part of its hint after '|' into the first panel.
    // HelpContents has no '|', so its whole hint is shown.
    void hintsShowTheirLongPartInTheFirstPanel() {
        ProgramFolder folder;
        FakeServices services;
        auto window = MakeWindow(folder, services);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        for (const auto& [name, hint] :
             {std::pair{"FileOpen", "打开欲导入的数据"}, std::pair{"HelpContents", "帮助目录内容"},
              std::pair{"actHelpFeedBack", "向开发者反馈信息"}}) {
            Action(*window, name)->showStatusText(window.get());
            QCOMPARE(window->StatusText(), QString::fromUtf8(hint));
        }
        // A status tip sent to any control of the program reaches the first panel.
        QStatusTipEvent tip(QStringLiteral("短|长的提示"));
        // Sent to a child, the tip travels up to the window, which puts it in its own panel; the
        // status bar's message stays empty.
        QCoreApplication::sendEvent(Widget(*window, "Image1"), &tip);
        QCOMPARE(window->StatusText(), QStringLiteral("长的提示"));
        QCOMPARE(window->statusBar()->currentMessage(), QString());

        // Moving through the menu shows each item's long hint.
        QMenu* file = window->findChild<QMenu*>(QStringLiteral("mnuFile"));
        QMenuBar* bar = window->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
        QVERIFY(QTest::qWaitForWindowExposed(file));
        QAction* options = window->findChild<QAction*>(QStringLiteral("mnuFileOption"));
        // A menu takes a hover only once the mouse has really moved after it opened.
        for (const QPoint at : {QPoint(2, 2), file->actionGeometry(options).center()}) {
            QMouseEvent move(QEvent::MouseMove, at, file->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(file, &move);
        }
        QTRY_COMPARE(window->StatusText(), QStringLiteral("设置各种工作参数"));
        file->hide();

        // An empty hint empties the panel.
        QStatusTipEvent empty{QString()};
        QCoreApplication::sendEvent(window.get(), &empty);
        QCOMPARE(window->StatusText(), QString());
    }

    // The fake gives no notification area by default, so there is no icon and Esc minimises the
    // window instead of hiding it.
    void escapeMinimisesWithoutANotificationArea() {
        ProgramFolder folder;
        FakeServices services;
        auto window = MakeWindow(folder, services);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(!window->TrayIcon());
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QVERIFY(window->isMinimized());
        QVERIFY(!window->isHidden());
    }

    // The icon's name, tool tip and two-item menu are checked first. Both a single click and a
    // double click restore a hidden or minimised window. Minimising hides it, which QTRY_VERIFY
    // polls for. The menu's second item ends the program and removes the working folder.
    void escapeHidesAndTheIconBringsTheWindowBack() {
        ProgramFolder folder;
        FakeServices services;
        services.tray = true;
        auto window = MakeWindow(folder, services);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QSystemTrayIcon* icon = window->TrayIcon();
        QVERIFY(icon);
        QCOMPARE(icon->objectName(), QStringLiteral("TrayIcon1"));
        QCOMPARE(icon->toolTip(), QStringLiteral("KORVAT"));
        QVERIFY(icon->contextMenu());
        QStringList items;
        for (QAction* item : icon->contextMenu()->actions()) items << item->text();
        QCOMPARE(items, QStringList({QStringLiteral("显示"), QStringLiteral("退出")}));

        QTest::keyClick(window.get(), Qt::Key_Escape);
        QVERIFY(window->isHidden());
        emit icon->activated(QSystemTrayIcon::Trigger);
        QVERIFY(window->isVisible());

        window->showMinimized();
        QTRY_VERIFY(window->isHidden());  // minimised, only the icon stays
        emit icon->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(window->isVisible());
        QVERIFY(!window->isMinimized());

        // One click brings a minimised window back too.
        window->showMinimized();
        QTRY_VERIFY(window->isHidden());
        emit icon->activated(QSystemTrayIcon::Trigger);
        QVERIFY(window->isVisible());
        QVERIFY(!window->isMinimized());

        // The icon's menu: 显示 brings the window back, 退出 ends the program.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QVERIFY(window->isHidden());
        icon->contextMenu()->actions().at(0)->trigger();
        QVERIFY(window->isVisible());
        const std::string work = window->WorkFolder();
        icon->contextMenu()->actions().at(1)->trigger();
        QVERIFY(!window->isVisible());
        QVERIFY(!Exists(work));
    }

    // A key other than Esc leaves the window shown, even with the notification area on.
    void otherKeysAreNotTaken() {
        ProgramFolder folder;
        FakeServices services;
        services.tray = true;
        auto window = MakeWindow(folder, services);
        window->show();
        QTest::keyClick(window.get(), Qt::Key_A);
        QVERIFY(window->isVisible());
    }

    // After a run the panel is shown. Clicking the picture hides it, and the next open shows it
    // again with the open's text.
    void clickOnThePictureHidesTheProgressPanel() {
        RunFixture fixture;
        fixture.Open();
        fixture.Run(QString::fromStdString(fixture.output.File("import.dat")));
        QVERIFY(!Widget(*fixture.window, "pMsg")->isHidden());
        QTest::mouseClick(Widget(*fixture.window, "Image1"), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(Widget(*fixture.window, "pMsg")->isHidden());
        // A new open shows it with the table it opened.
        fixture.Open();
        QVERIFY(!Widget(*fixture.window, "pMsg")->isHidden());
        QCOMPARE(Text(*fixture.window, "pProcess"), QStringLiteral("数据源打开成功!"));
    }

    // The address comes from the settings file. The mail text from FeedbackMailText, converted
    // with FromGbk, must equal the expected text. The URL handed to the desktop must decode to the
    // same text, and no dialog is shown.
    void feedbackOpensTheMailText() {
        ProgramFolder folder;
        folder.WriteSettings({"[KORVAT]", "FeedbackAddress=dev@example.org"});
        FakeServices services;
        auto window = MakeWindow(folder, services);
        Action(*window, "actHelpFeedBack")->trigger();
        QCOMPARE(services.urls.size(), std::size_t(1));
        const QString expected = QStringLiteral(
            "mailto:dev@example.org?Subject=KORVAT改进意见&body=开发者，您好！\n\r"
            "现有以下建议和意见，请予以考虑：\n\r");
        QCOMPARE(FromGbk(korvat::FeedbackMailText("dev@example.org")), expected);
        QCOMPARE(services.urls[0].scheme(), QStringLiteral("mailto"));
        // The desktop receives the text percent-encoded as URLs must be; decoded it is the mail text.
        QCOMPARE(QUrl::fromPercentEncoding(services.urls[0].toEncoded()), expected);
        QCOMPARE(services.modalCount, 0);

        // With no mail program the address is shown where it can be copied from.
        services.urlOpens = false;
        QString shown;
        bool readOnly = false;
        services.onModal = [&](QDialog& dialog) {
            auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("eFeedbackAddress"));
            shown = edit ? edit->text() : QString();
            readOnly = edit && edit->isReadOnly();
            dialog.accept();
            return dialog.result();
        };
        Action(*window, "actHelpFeedBack")->trigger();
        QCOMPARE(services.modalCount, 1);
        QCOMPARE(shown, QStringLiteral("dev@example.org"));
        QVERIFY(readOnly);
    }

    // The fake modal answer shows the dialog before reading its title, then accepts it; the box
    // must have been run modally exactly once.
    void aboutCommandShowsTheBoxModally() {
        ProgramFolder folder;
        FakeServices services;
        QString title;
        services.onModal = [&](QDialog& dialog) {
            dialog.show();
            title = dialog.windowTitle();
            dialog.accept();
            return dialog.result();
        };
        auto window = MakeWindow(folder, services);
        Action(*window, "actHelpAbout")->trigger();
        QCOMPARE(services.modalCount, 1);
        QCOMPARE(title, QStringLiteral("关于 KORVAT"));
    }
};

// QTEST_MAIN creates the application and runs each private slot. A slot ending in _data supplies
// the rows for the slot of the same name. The moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
