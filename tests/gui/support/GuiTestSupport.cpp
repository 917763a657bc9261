// Helpers of the GUI tests.
#include "support/GuiTestSupport.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include "core/platform/Files.h"
#include "support/DbfBuilder.h"
#include "support/PluginBuilder.h"

namespace korvat::gui::test {

// Every request is recorded, answered or not, so a test can check what the dialog was asked for.
std::optional<QString> FakeServices::AskFile(QWidget*, const FileDialogRequest& request) {
    fileDialogs.push_back(request);
    // An empty queue means the user cancelled.
    if (fileAnswers.empty()) return std::nullopt;
    const QString answer = fileAnswers.front();
    fileAnswers.pop_front();
    // Only a null QString cancels; an empty but non-null string is returned as the chosen file.
    if (answer.isNull()) return std::nullopt;
    return answer;
}

// Counts each modal dialog. With no handler, the dialog is rejected and its result,
// QDialog::Rejected, is returned.
int FakeServices::ShowModal(QDialog& dialog) {
    ++modalCount;
    if (onModal) return onModal(dialog);
    dialog.reject();
    return dialog.result();
}

std::string PluginText(const PluginSetup& setup) {
    korvat::test::PluginBuilder builder;
    builder.Source(setup.source).Target(setup.target).AuxNames(setup.auxNames).AuxCodes(setup.auxCodes);
    // An empty ordering leaves the builder's own default in place.
    if (!setup.orderBy.empty()) builder.OrderBy(setup.orderBy);
    for (const std::string& row : setup.rows) builder.Row(row);
    return builder.Text();
}

void WritePlugin(const std::string& path, const std::string& plainText) {
    korvat::test::WriteFile(path, korvat::test::PluginBuilder::Encipher(plainText));
}

ProgramFolder::ProgramFolder() = default;

void ProgramFolder::WriteSettings(const std::vector<std::string>& utf8Lines) const {
    std::string text;
    // Every line, the last included, ends in CR LF; an empty list writes an empty file.
    for (const std::string& line : utf8Lines) text += line + "\r\n";
    korvat::test::WriteFile(SettingsPath(), G(text));
}

std::string ProgramFolder::UsePlugin(const PluginSetup& setup, const std::vector<std::string>& extraLines) const {
    const std::string plugin = File("test.pls");
    WritePlugin(plugin, PluginText(setup));
    // The whole settings file is replaced. The extra lines follow the plug-in key, so they land in
    // [VOUCHER] unless one of them opens another section.
    std::vector<std::string> lines = {"[VOUCHER]", "凭证插件=" + plugin};
    lines.insert(lines.end(), extraLines.begin(), extraLines.end());
    WriteSettings(lines);
    return plugin;
}

std::string ProgramFolder::WriteVoucherTable(std::string_view name, bool withPreparer) const {
    using korvat::test::DbfField;
    std::vector<DbfField> fields = {{"FNUM", 'C', 6, 0}};
    if (withPreparer) fields.push_back({"FPREPARE", 'C', 10, 0});
    fields.push_back({"FAUXNAME", 'C', 10, 0});
    fields.push_back({"FAUXCODE", 'C', 10, 0});
    std::vector<korvat::test::DbfRecord> records;
    // Records 1 to 3 get FNUM "1" to "3", preparers 张三, 李四 and 张三, FAUXNAME 单位, and FAUXCODE C1 to
    // C3.
    for (int i = 1; i <= 3; ++i) {
        korvat::test::DbfRecord record;
        record.values.push_back(std::to_string(i));
        // Values follow the field order, so the preparer value is pushed only when its field was
        // added.
        if (withPreparer) record.values.push_back(G(i == 2 ? "李四" : "张三"));
        record.values.push_back(G("单位"));
        record.values.push_back("C" + std::to_string(i));
        records.push_back(record);
    }
    const std::string path = File(name);
    korvat::test::WriteDbf(path, fields, records);
    return path;
}

std::string ExampleFile(std::string_view name) {
    const std::string path = korvat::test::SourceDir() + "/examples/" + std::string(name);
    // Gives an empty string rather than an error, so a test can skip when the sample is absent.
    return platform::FileExists(path) ? path : std::string();
}

void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // Each character is sent as a press and then a release, both delivered synchronously to
        // the widget.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}

void Settle(int ms) {
    // Runs pending events first, then waits ms milliseconds while events keep being processed.
    QCoreApplication::processEvents();
    QTest::qWait(ms);
}

}  // namespace korvat::gui::test
