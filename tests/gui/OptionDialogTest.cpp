// The options dialog over a settings file in a temporary program folder.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "core/settings/Settings.h"
#include "core/text/ProfileFile.h"
#include "gui/GbkText.h"
#include "gui/TfrmOption.h"
#include "support/GuiTestSupport.h"

using namespace korvat::gui;
using namespace korvat::gui::test;
using korvat::ProgramState;

namespace {

// Qt's findChild returns nullptr when no child has the name, so Edit and Button hand back null for
// a wrong name and the caller's dereference is what fails.
QLineEdit* Edit(QWidget& dialog, const char* name) { return dialog.findChild<QLineEdit*>(QLatin1String(name)); }
// Unlike Edit and Button, this dereferences at once, so every name passed here must belong to an
// existing QLabel in the dialog.
QString Label(QWidget& dialog, const char* name) { return dialog.findChild<QLabel*>(QLatin1String(name))->text(); }
QPushButton* Button(QWidget& dialog, const char* name) { return dialog.findChild<QPushButton*>(QLatin1String(name)); }

// The stored value of a key of section "VOUCHER" (UTF-8), or "<missing>".
std::string Stored(const ProgramFolder& folder, const char* key) {
    // A fresh reader on the settings path each call, so the result is what is on disk now, not
    // what the dialog or state.settings holds; this is how the tests tell "edited" apart from
    // "saved".
    const korvat::TIniFile ini(folder.SettingsPath());
    return U(ini.ReadProfileString("VOUCHER", G(key), G("<missing>")));
}

// The sbPls tool button opens the file picker through FakeServices, which answers with the next
// queued entry of services.fileAnswers.
void ClickPls(QWidget& dialog) {
    QTest::mouseClick(dialog.findChild<QToolButton*>(QStringLiteral("sbPls")), Qt::LeftButton);
}

}  // namespace

// Each slot builds its own ProgramFolder, ProgramState and FakeServices before the dialog, so no
// settings file or queued answer leaks between cases.
class OptionDialogTest : public QObject {
    Q_OBJECT
  private slots:
    // With no settings file, the category edits show their built-in texts, the prefix and plug-in
    // edits are empty, and OK stays disabled because no plug-in path is set.
    void withoutSettingsShowsTheMissingValueTextsAndNoOk() {
        ProgramFolder folder;
        ProgramState state(folder.SettingsPath());
        FakeServices services;
        TfrmOption dialog(state, services, nullptr);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("凭证处理参数设置"));
        QCOMPARE(dialog.size(), QSize(359, 393));
        // Object names of the edits paired with the text each should show; the last two are
        // expected empty.
        const std::pair<const char*, const char*> expected[] = {
            {"eCustomer", "单位"}, {"eDepartment", "部门"}, {"eEmployees", "职员"}, {"eTJ", "统计"},
            {"eXM", "项目"},       {"eVoucherPre", ""},     {"ePls", ""},
        };
        for (const auto& [name, text] : expected) QCOMPARE(Edit(dialog, name)->text(), QString::fromUtf8(text));
        QCOMPARE(Label(dialog, "lSource"), QStringLiteral("无效的插件"));
        QCOMPARE(Label(dialog, "lTarget"), QString());
        QVERIFY(!Button(dialog, "btOk")->isEnabled());
        QVERIFY(services.errors.empty());
        QVERIFY(!korvat::test::Exists(folder.SettingsPath()));  // reading never creates the file
    }

    // UsePlugin writes a plug-in plus the given settings lines and returns the plug-in path, which
    // the dialog echoes in ePls; the source and target labels come from the default PluginSetup.
    void opensWithTheStoredValuesAndThePluginLabelledDestination() {
        ProgramFolder folder;
        const std::string plugin = folder.UsePlugin(PluginSetup{}, {"单位=客户", "前缀=记"});
        ProgramState state(folder.SettingsPath());
        FakeServices services;
        TfrmOption dialog(state, services, nullptr);
        QCOMPARE(Edit(dialog, "eCustomer")->text(), QStringLiteral("客户"));
        QCOMPARE(Edit(dialog, "eVoucherPre")->text(), QStringLiteral("记"));
        QCOMPARE(Edit(dialog, "ePls")->text(), QString::fromStdString(plugin));
        QCOMPARE(Label(dialog, "lSource"), QStringLiteral("数据源= K3  版本:10.3"));
        QCOMPARE(Label(dialog, "lTarget"), QStringLiteral("目的= JSP  版本:7.0"));
        QVERIFY(Button(dialog, "btOk")->isEnabled());
    }

    // Checks three save rules at once: surrounding blanks are trimmed, an empty edit leaves the
    // stored value alone, and a blanks-only edit trims to empty and is still written.
    void okSavesTheNonEmptyEditsTrimmed() {
        ProgramFolder folder;
        folder.UsePlugin(PluginSetup{}, {"前缀=记", "统计=旧统计"});
        ProgramState state(folder.SettingsPath());
        FakeServices services;
        TfrmOption dialog(state, services, nullptr);
        Edit(dialog, "eDepartment")->setText(QStringLiteral("  部门  "));
        Edit(dialog, "eTJ")->clear();                               // empty: the stored value stays
        Edit(dialog, "eVoucherPre")->setText(QStringLiteral(" "));  // blanks only: stored empty
        QTest::mouseClick(Button(dialog, "btOk"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(Stored(folder, "部门"), std::string("部门"));
        QCOMPARE(Stored(folder, "统计"), std::string("旧统计"));
        QCOMPARE(Stored(folder, "前缀"), std::string(""));
        // The employee key was never stored, so its edit held the built-in text, and OK saved that
        // text as a real value.
        QCOMPARE(Stored(folder, "员工"), std::string("职员"));  // the edit showed the missing-value text
        // OK updates the in-memory settings as well as the file, with the same trimmed values.
        QCOMPARE(U(state.settings.DepartmentCategory), std::string("部门"));
        QCOMPARE(U(state.settings.StatisticsCategory), std::string("旧统计"));
        QCOMPARE(U(state.settings.VoucherPrefix), std::string(""));
    }

    // Defaults resets the category and prefix edits but not ePls, and writes nothing until OK.
    void defaultsThenOkKeepAStoredPrefix() {
        ProgramFolder folder;
        folder.UsePlugin(PluginSetup{}, {"单位=客户", "员工=员工", "前缀=记"});
        ProgramState state(folder.SettingsPath());
        FakeServices services;
        TfrmOption dialog(state, services, nullptr);
        const QString pls = Edit(dialog, "ePls")->text();
        QTest::mouseClick(Button(dialog, "btDefault"), Qt::LeftButton);
        QCOMPARE(Edit(dialog, "eEmployees")->text(), QStringLiteral("职员"));
        QCOMPARE(Edit(dialog, "eVoucherPre")->text(), QString());
        QCOMPARE(Edit(dialog, "ePls")->text(), pls);
        QCOMPARE(Stored(folder, "单位"), std::string("客户"));  // nothing saved yet
        QTest::mouseClick(Button(dialog, "btOk"), Qt::LeftButton);
        QCOMPARE(Stored(folder, "单位"), std::string("单位"));
        QCOMPARE(Stored(folder, "员工"), std::string("职员"));
        // The default prefix is empty, and an empty edit keeps the stored value, so "记" survives
        // Defaults followed by OK.
        QCOMPARE(Stored(folder, "前缀"), std::string("记"));
    }

    // Each pick is loaded and checked immediately, before any OK.
    void pickingPluginsChecksThemAtOnce() {
        ProgramFolder folder;
        const std::string invalid = folder.File("invalid.pls");
        WritePlugin(invalid, G("[凭证]\r\n字段数=3\r\n"));  // no identity at all
        const std::string valid = folder.File("valid.pls");
        WritePlugin(valid, PluginText(PluginSetup{}));
        ProgramState state(folder.SettingsPath());
        FakeServices services;
        TfrmOption dialog(state, services, nullptr);

        // Answers are consumed in order, one per click: the invalid plug-in first, then the valid
        // one.
        services.fileAnswers = {QString::fromStdString(invalid), QString::fromStdString(valid)};
        ClickPls(dialog);
        QCOMPARE(services.fileDialogs.at(0).title, QStringLiteral("选择处理转换插件"));
        QCOMPARE(services.fileDialogs.at(0).filters,
                 QStringList({QStringLiteral("KORVAT专用插件 (*.pls)"), QStringLiteral("字段对应配置文件 (*.ini)")}));
        QCOMPARE(services.fileDialogs.at(0).defaultSuffix, QStringLiteral("ini"));
        QCOMPARE(Label(dialog, "lSource"), QStringLiteral("无效的插件"));
        QVERIFY(!Button(dialog, "btOk")->isEnabled());
        // An invalid pick is still recorded as the plug-in path; only the label and OK button show
        // that it failed.
        QCOMPARE(state.settings.PluginPath, invalid);

        ClickPls(dialog);
        QVERIFY(Button(dialog, "btOk")->isEnabled());
        QCOMPARE(Label(dialog, "lSource"), QStringLiteral("数据源= K3  版本:10.3"));
        // Right after a pick, the target label reads "目标= "; the reopened dialog below shows "目的=
        // " for the same plug-in.
        QCOMPARE(Label(dialog, "lTarget"), QStringLiteral("目标= JSP  版本:7.0"));

        // Saved and opened again: the same plug-in's target now reads "目的= ".
        QTest::mouseClick(Button(dialog, "btOk"), Qt::LeftButton);
        TfrmOption again(state, services, nullptr);
        QCOMPARE(Label(again, "lTarget"), QStringLiteral("目的= JSP  版本:7.0"));
        QCOMPARE(Edit(again, "ePls")->text(), QString::fromStdString(valid));
    }

    void aCancelledPickChangesNothing() {
        ProgramFolder folder;
        folder.UsePlugin(PluginSetup{});
        ProgramState state(folder.SettingsPath());
        FakeServices services;
        TfrmOption dialog(state, services, nullptr);
        const std::string before = state.settings.PluginPath;
        // An empty answer stands for a cancelled picker and must leave both the path and the
        // labels as they were.
        services.fileAnswers = {QString()};
        ClickPls(dialog);
        QCOMPARE(state.settings.PluginPath, before);
        QCOMPARE(Label(dialog, "lTarget"), QStringLiteral("目的= JSP  版本:7.0"));
    }

    // Closing the window saves no edits, yet the plug-in picked before closing remains loaded in
    // state.
    void closeBoxAfterAPickSavesNothingButThePluginStaysLoaded() {
        ProgramFolder folder;
        const std::string first = folder.UsePlugin(PluginSetup{});
        PluginSetup other;
        other.source = "K3,10.4,other.dbf";
        const std::string second = folder.File("second.pls");
        WritePlugin(second, PluginText(other));
        ProgramState state(folder.SettingsPath());
        FakeServices services;
        {
            TfrmOption dialog(state, services, nullptr);
            services.fileAnswers = {QString::fromStdString(second)};
            ClickPls(dialog);
            dialog.show();
            dialog.close();
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
        QCOMPARE(Stored(folder, "凭证插件"), first);
        // 10.4 comes from the second plug-in's source entry; the file still names the first one.
        QCOMPARE(state.plugin.SourceVersion, std::string("10.4"));
        QCOMPARE(state.settings.PluginPath, second);
        // Reloading from the file restores the first plug-in, so its version returns to 10.3.
        QVERIFY(state.LoadSettings());  // the next load reads the stored path back
        QCOMPARE(state.plugin.SourceVersion, std::string("10.3"));
    }

    // OK follows only whether ePls is non-empty; the typed path need not exist.
    void typingAPathEnablesOkAgain() {
        ProgramFolder folder;
        ProgramState state(folder.SettingsPath());
        FakeServices services;
        TfrmOption dialog(state, services, nullptr);
        QVERIFY(!Button(dialog, "btOk")->isEnabled());
        Edit(dialog, "ePls")->setText(QStringLiteral("/nowhere/x.pls"));
        QVERIFY(Button(dialog, "btOk")->isEnabled());
        Edit(dialog, "ePls")->clear();
        QVERIFY(!Button(dialog, "btOk")->isEnabled());
    }

    // A five-byte file stored as the plug-in path makes loading fail during construction.
    void aDamagedPluginIsReportedAndTheDialogStillOpens() {
        ProgramFolder folder;
        const std::string damaged = folder.File("damaged.pls");
        korvat::test::WriteFile(damaged, "short");
        folder.WriteSettings({"[VOUCHER]", "凭证插件=" + damaged});
        ProgramState state(folder.SettingsPath());
        FakeServices services;
        TfrmOption dialog(state, services, nullptr);
        // The failure is reported exactly once through services, and construction still completes.
        QCOMPARE(services.errors.size(), std::size_t(1));
        QCOMPARE(services.errors[0], QStringLiteral("Invalid file format"));
        // OK is enabled because ePls holds the stored path, even though that plug-in failed to
        // load.
        QVERIFY(Button(dialog, "btOk")->isEnabled());
        // Unlike the no-settings case, the customer edit is empty here rather than showing its
        // built-in text.
        QCOMPARE(Edit(dialog, "eCustomer")->text(), QString());
    }

    // The settings path sits in a folder that does not exist, so the write on OK fails.
    void aFailedWriteIsReportedAndTheDialogStillClosesWithOk() {
        korvat::test::TempDir dir;
        ProgramState state(dir.File("no-such-folder/korvat.ini"));
        FakeServices services;
        TfrmOption dialog(state, services, nullptr);
        Edit(dialog, "eCustomer")->setText(QStringLiteral("客户"));
        Edit(dialog, "eDepartment")->setText(QStringLiteral("部"));
        Edit(dialog, "ePls")->setText(QStringLiteral("/x.pls"));  // enables OK
        QTest::mouseClick(Button(dialog, "btOk"), Qt::LeftButton);
        // The dialog is accepted even though saving failed.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(services.errors.size(), std::size_t(1));
        QVERIFY(services.errors[0].startsWith(QStringLiteral("Unable to write to ")));
        // The field set before the failed write keeps its value; the later ones are not reached.
        QCOMPARE(U(state.settings.CustomerCategory), std::string("客户"));
        // The department edit held "部", but it is never applied, so the built-in text is still
        // there.
        QCOMPARE(U(state.settings.DepartmentCategory), std::string("部门"));
    }

    // The prefix limit is four GBK bytes: each of these characters takes two bytes in GBK, so the
    // first two fill the limit and the third is refused.
    void prefixEditTakesFourGbkBytes() {
        ProgramFolder folder;
        ProgramState state(folder.SettingsPath());
        FakeServices services;
        TfrmOption dialog(state, services, nullptr);
        QLineEdit* prefix = Edit(dialog, "eVoucherPre");
        prefix->clear();
        TypeText(prefix, QStringLiteral("记账凭"));
        QCOMPARE(prefix->text(), QStringLiteral("记账"));
        QCOMPARE(prefix->toolTip(), QStringLiteral("输入凭证前缀，最大长度只有4个字符或者2个汉字。"));
    }
};

// QTEST_MAIN supplies main() for this test class, and the .moc include is needed because a
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(OptionDialogTest)
#include "OptionDialogTest.moc"
