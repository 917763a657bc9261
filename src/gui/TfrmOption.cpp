// TfrmOption: the options dialog over the shared Settings and PluginDefinition.
#include "gui/TfrmOption.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <exception>

#include "core/settings/Settings.h"
#include "gui/GbkLengthValidator.h"
#include "gui/GbkText.h"
#include "gui/Hints.h"
#include "gui/WindowServices.h"

namespace korvat::gui {
namespace {

// Four bytes in GBK: four single-byte characters or two Chinese characters of two bytes each, as
// the prefix edit's hint tells the user.
constexpr int kPrefixMaxBytes = 4;
// The operator table's group sits between the plug-in group and the buttons; the dialog grows by it.
constexpr int kOperatorGroupHeight = 136;

// Each Make helper creates a child of parent, which Qt deletes with its parent, and sets its
// object name; an empty hint sets no hint.
QLineEdit* MakeEdit(QWidget* parent, const char* name, QRect geometry, const QString& hint) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(geometry);
    if (!hint.isEmpty()) SetHint(edit, hint);
    return edit;
}

QLabel* MakeLabel(QWidget* parent, const char* name, QPoint position, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(position);
    label->adjustSize();
    return label;
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, QRect geometry, const QString& caption) {
    auto* group = new QGroupBox(caption, parent);
    group->setObjectName(QLatin1String(name));
    group->setGeometry(geometry);
    return group;
}

// The plug-in's identity as the two labels show it. "目的= " and "目标= " differ on purpose: the
// dialog has always labelled the target one way when it opens and the other way after a pick.
QString SourceText(const PluginDefinition& plugin) {
    // Both identity texts convert the plug-in's GBK fields for display; e.g. a source named X of
    // version 2 shows as "数据源= X  版本:2".
    return QStringLiteral("数据源= ") + FromGbk(plugin.SourceName) + QStringLiteral("  版本:") +
           FromGbk(plugin.SourceVersion);
}
QString TargetText(const QString& prefix, const PluginDefinition& plugin) {
    return prefix + FromGbk(plugin.TargetName) + QStringLiteral("  版本:") + FromGbk(plugin.TargetVersion);
}
// True when any one of the four identity fields is non-empty. A plug-in with all four empty counts
// as having no identity: sbPlsClick then marks it invalid, and RefreshPluginInfo leaves the labels
// as they were.
bool HasIdentity(const PluginDefinition& plugin) {
    return !(plugin.SourceName + plugin.SourceVersion + plugin.TargetName + plugin.TargetVersion).empty();
}

}  // namespace

// Only std::exception is caught and reported through the window services; anything else thrown
// passes on to the caller.
template <typename Handler>
void TfrmOption::Guarded(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        services_.ShowError(this, ErrorText(error));
    }
}

TfrmOption::TfrmOption(ProgramState& state, WindowServices& services, QWidget* owner)
    : QDialog(owner), state_(state), services_(services) {
    // The controls must exist before FormCreate fills them, and ePls's textChanged is already
    // connected by then, so the fill drives ePlsChange.
    BuildControls();
    FormCreate();
}

TfrmOption::~TfrmOption() = default;

void TfrmOption::BuildControls() {
    setObjectName(QStringLiteral("frmOption"));
    setWindowTitle(QStringLiteral("凭证处理参数设置"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Height 393 + 136 = 529: the operator group's height is added, so the button panel, placed at
    // 352 + 136 = 488 and 41 high, ends exactly at the bottom.
    setFixedSize(359, 393 + kOperatorGroupHeight);

    gbVoucherTemp = MakeGroup(this, "gbVoucherTemp", {40, 8, 273, 57}, QStringLiteral("凭证字前缀"));
    eVoucherPre = MakeEdit(gbVoucherTemp, "eVoucherPre", {16, 20, 233, 21},
                           QStringLiteral("输入凭证前缀，最大长度只有4个字符或者2个汉字。"));
    // The validator is parented to the edit and deleted with it; it receives the 4-byte limit.
    eVoucherPre->setValidator(new GbkLengthValidator(kPrefixMaxBytes, eVoucherPre));
    SetHelpContext(eVoucherPre, 27);

    GroupBox1 = MakeGroup(this, "GroupBox1", {40, 71, 273, 122}, QStringLiteral("辅助核算名称对应"));
    MakeLabel(GroupBox1, "Label5", {8, 37}, QStringLiteral("单位"));
    eCustomer = MakeEdit(GroupBox1, "eCustomer", {43, 30, 93, 21},
                         QStringLiteral("输入金蝶K3软件中辅助核算往来单位的名称，用于与金算盘的单位对应。"));
    MakeLabel(GroupBox1, "Label1", {8, 64}, QStringLiteral("部门"));
    eDepartment = MakeEdit(GroupBox1, "eDepartment", {43, 54, 93, 21},
                           QStringLiteral("输入金蝶K3软件中辅助核算部门的名称，用于与金算盘部门对应。"));
    MakeLabel(GroupBox1, "Label2", {8, 88}, QStringLiteral("员工"));
    eEmployees = MakeEdit(GroupBox1, "eEmployees", {43, 79, 93, 21},
                          QStringLiteral("输入金蝶K3软件中辅助核算员工的名称，用于与金算盘的职员对应。"));
    MakeLabel(GroupBox1, "Label4", {144, 36}, QStringLiteral("统计"));
    eTJ = MakeEdit(GroupBox1, "eTJ", {172, 30, 93, 21},
                   QStringLiteral("输入金蝶K3软件辅助核算中统计的名称，用于与金算盘统计对应。"));
    MakeLabel(GroupBox1, "Label3", {144, 60}, QStringLiteral("项目"));
    eXM = MakeEdit(GroupBox1, "eXM", {172, 54, 93, 21},
                   QStringLiteral("输入金蝶K3软件辅助核算中项目的名称，用于与金算盘项目对应。"));

    gbPlus = MakeGroup(this, "gbPlus", {40, 200, 273, 137}, QStringLiteral("凭证处理插件"));
    ePls = MakeEdit(gbPlus, "ePls", {24, 32, 201, 21},
                    QStringLiteral("选择处理外部凭证数据的插件，不同版本的数据源其插件不同。若要新的版本的插件，"
                                   "请与作者联系。"));
    SetHelpContext(ePls, 28);
    sbPls = new QToolButton(gbPlus);
    sbPls->setObjectName(QStringLiteral("sbPls"));
    sbPls->setText(QStringLiteral(">>"));
    sbPls->setGeometry(224, 32, 23, 22);
    sbPls->setAutoRaise(true);
    sbPls->setFocusPolicy(Qt::NoFocus);
    SetHint(sbPls, QStringLiteral("选择插件"));
    SetHelpContext(sbPls, 29);
    // Each tuple carries the address of a member pointer, so *label = new QLabel stores the label
    // in lSource or lTarget; the two sit 32 pixels apart and wrap long texts within 225 by 33.
    for (auto [label, name, top, hint] : {std::tuple{&lSource, "lSource", 64, QStringLiteral("数据源基本信息")},
                                          std::tuple{&lTarget, "lTarget", 96, QStringLiteral("目标数据的基本信息")}}) {
        *label = new QLabel(gbPlus);
        (*label)->setObjectName(QLatin1String(name));
        (*label)->setGeometry(24, top, 225, 33);
        (*label)->setWordWrap(true);
        (*label)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        SetHint(*label, hint);
    }

    // The group is 128 high, 8 less than the 136 added to the dialog, which leaves a gap above the
    // button panel; the table inside is 136 - 36 = 100 high.
    gbOperator = MakeGroup(this, "gbOperator", {40, 343, 273, kOperatorGroupHeight - 8}, QStringLiteral("操作员更名"));
    sgOperator = new QTableWidget(0, 2, gbOperator);
    sgOperator->setObjectName(QStringLiteral("sgOperator"));
    sgOperator->setGeometry(8, 20, 257, kOperatorGroupHeight - 36);
    sgOperator->setHorizontalHeaderLabels({QStringLiteral("原名"), QStringLiteral("新名")});
    sgOperator->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    sgOperator->verticalHeader()->hide();
    sgOperator->verticalHeader()->setDefaultSectionSize(20);
    SetHint(sgOperator, QStringLiteral("制单人的原名和导入后的新名；清空原名即删除这一行。"));
    // Every cell edit runs OperatorTableChanged, which keeps one empty row at the end;
    // programmatic fills block this signal.
    connect(sgOperator, &QTableWidget::itemChanged, this, [this] { OperatorTableChanged(); });

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 352 + kOperatorGroupHeight, 359, 41);
    btDefault = new QPushButton(QStringLiteral("默认(&D)"), Panel1);
    btDefault->setObjectName(QStringLiteral("btDefault"));
    btDefault->setGeometry(48, 8, 75, 25);
    SetHint(btDefault, QStringLiteral("默认参数"));
    SetHelpContext(btDefault, 30);
    btOk = new QPushButton(QStringLiteral("确定(&O)"), Panel1);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setGeometry(232, 8, 75, 25);
    SetHint(btOk, QStringLiteral("确认设置并保存"));
    SetHelpContext(btOk, 31);
    // Enter in an edit saves nothing by itself: there is no default button.
    btDefault->setAutoDefault(false);
    btOk->setAutoDefault(false);

    connect(ePls, &QLineEdit::textChanged, this, [this] { ePlsChange(); });
    connect(sbPls, &QToolButton::clicked, this, [this] { Guarded([this] { sbPlsClick(); }); });
    connect(btDefault, &QPushButton::clicked, this, [this] { btDefaultClick(); });
    connect(btOk, &QPushButton::clicked, this, [this] {
        // The result is OK whatever the save meets: a failed write is reported and the dialog
        // still closes with OK.
        Guarded([this] { btOkClick(); });
        accept();
    });
}

// Order matters: RefreshPluginInfo sets ePls's text first, which enables OK through ePlsChange for
// any non-empty path, and the returned usable flag is applied afterwards, so it decides the final
// state.
void TfrmOption::FormCreate() {
    // An error of the load leaves the edits empty and OK enabled.
    Guarded([this] { btOk->setEnabled(RefreshPluginInfo()); });
}

bool TfrmOption::RefreshPluginInfo() {
    // LoadSettings reloads settings and plug-in into the shared state; its result alone decides
    // the return value.
    const bool usable = state_.LoadSettings();
    if (!usable) lSource->setText(QStringLiteral("无效的插件"));
    // This check runs after the invalid mark, so settings judged unusable but with a plug-in
    // identity show that identity in place of the mark; with no identity, the labels keep whatever
    // text they held.
    if (HasIdentity(state_.plugin)) {
        lSource->setText(SourceText(state_.plugin));
        lTarget->setText(TargetText(QStringLiteral("目的= "), state_.plugin));
    }
    ShowVoucherTexts(state_.settings);
    // FromFileSystem decodes the stored path from the file system's encoding, the counterpart of
    // ToFileSystem in sbPlsClick and btOkClick.
    ePls->setText(FromFileSystem(state_.settings.PluginPath));
    FillOperatorTable();
    return usable;
}

void TfrmOption::FillOperatorTable() {
    // Blocking itemChanged keeps OperatorTableChanged from running on each setItem, which would
    // append extra empty rows during the fill.
    const QSignalBlocker quiet(sgOperator);
    const OperatorMap& map = state_.operators;
    // One row per old name plus the empty last row: two stored pairs give three rows, and none
    // gives one.
    sgOperator->setRowCount(map.OldNames.Count() + 1);
    for (int i = 0; i <= map.OldNames.Count(); ++i) {
        const bool pair = i < map.OldNames.Count();
        sgOperator->setItem(i, 0, new QTableWidgetItem(pair ? FromGbk(map.OldNames[i]) : QString()));
        // When NewNames is shorter than OldNames, a pair without a new name shows an empty cell;
        // new names beyond the count of OldNames are not shown.
        sgOperator->setItem(
            i, 1, new QTableWidgetItem(pair && i < map.NewNames.Count() ? FromGbk(map.NewNames[i]) : QString()));
    }
}

void TfrmOption::OperatorTableChanged() {
    // A name typed into the empty last row makes it a pair and brings a new empty row.
    const int last = sgOperator->rowCount() - 1;
    const auto filled = [this](int row, int column) {
        const QTableWidgetItem* item = sgOperator->item(row, column);
        return item && !item->text().isEmpty();
    };
    // Only the last row is checked, so edits in earlier rows add nothing; last < 0 covers a table
    // with no rows, which gets one empty row.
    if (last < 0 || filled(last, 0) || filled(last, 1)) {
        const QSignalBlocker quiet(sgOperator);
        sgOperator->insertRow(last + 1);
        sgOperator->setItem(last + 1, 0, new QTableWidgetItem);
        sgOperator->setItem(last + 1, 1, new QTableWidgetItem);
    }
}

// Every row goes into the map, including the empty last row and rows whose old name was cleared,
// so both lists get rowCount entries; a cell without an item gives an empty text.
OperatorMap TfrmOption::OperatorsInTable() const {
    OperatorMap map;
    for (int row = 0; row < sgOperator->rowCount(); ++row) {
        const QTableWidgetItem* oldItem = sgOperator->item(row, 0);
        const QTableWidgetItem* newItem = sgOperator->item(row, 1);
        map.OldNames.Add(ToGbk(oldItem ? oldItem->text() : QString()));
        map.NewNames.Add(ToGbk(newItem ? newItem->text() : QString()));
    }
    return map;
}

void TfrmOption::keyPressEvent(QKeyEvent* event) {
    // Only plain Esc is swallowed; Esc with a modifier and all other keys keep QDialog's handling.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Any non-empty text enables OK without checking the plug-in; sbPlsClick and RefreshPluginInfo set
// the final state after their own setText calls.
void TfrmOption::ePlsChange() { btOk->setEnabled(!ePls->text().isEmpty()); }

void TfrmOption::sbPlsClick() {
    FileDialogRequest ask;
    ask.mode = FileDialogRequest::Mode::Open;
    ask.title = QStringLiteral("选择处理转换插件");
    ask.filters = {QStringLiteral("KORVAT专用插件 (*.pls)"), QStringLiteral("字段对应配置文件 (*.ini)")};
    ask.defaultSuffix = QStringLiteral("ini");
    ask.directory = QStringLiteral(".");
    const std::optional<QString> chosen = services_.AskFile(this, ask);
    if (!chosen) return;

    // The pick takes effect at once, before any OK.
    state_.settings.PluginPath = ToFileSystem(*chosen);
    ePls->setText(*chosen);
    // Both labels are cleared first, so a plug-in without identity leaves no earlier identity on
    // screen.
    lSource->clear();
    lTarget->clear();
    // state_.plugin now holds the chosen file's definition, and nothing here restores it if the
    // dialog is then closed without OK.
    state_.LoadPlugin(state_.settings.PluginPath);
    if (!HasIdentity(state_.plugin)) {
        lSource->setText(QStringLiteral("无效的插件"));
        btOk->setEnabled(false);
        return;
    }
    lSource->setText(SourceText(state_.plugin));
    lTarget->setText(TargetText(QStringLiteral("目标= "), state_.plugin));
    btOk->setEnabled(true);
}

// Only the category names and the prefix go back to defaults, and only in the edits: the plug-in
// path, the operator table and the stored settings stay as they are until OK.
void TfrmOption::btDefaultClick() { ShowVoucherTexts(DefaultSettings()); }

void TfrmOption::ShowVoucherTexts(const Settings& settings) {
    eCustomer->setText(FromGbk(settings.CustomerCategory));
    eDepartment->setText(FromGbk(settings.DepartmentCategory));
    eEmployees->setText(FromGbk(settings.EmployeeCategory));
    eTJ->setText(FromGbk(settings.StatisticsCategory));
    eXM->setText(FromGbk(settings.ProjectCategory));
    eVoucherPre->setText(FromGbk(settings.VoucherPrefix));
}

void TfrmOption::btOkClick() {
    // The core decides what is saved (an empty edit keeps the stored value); the dialog hands it the
    // edits as they stand.
    Settings edited;
    edited.CustomerCategory = ToGbk(eCustomer->text());
    edited.DepartmentCategory = ToGbk(eDepartment->text());
    edited.EmployeeCategory = ToGbk(eEmployees->text());
    edited.StatisticsCategory = ToGbk(eTJ->text());
    edited.ProjectCategory = ToGbk(eXM->text());
    edited.VoucherPrefix = ToGbk(eVoucherPre->text());
    edited.PluginPath = ToFileSystem(ePls->text());
    state_.SaveEditedSettings(edited, OperatorsInTable());
    // Reloading shows in the edits and labels what the core stored.
    RefreshPluginInfo();
}

}  // namespace korvat::gui
