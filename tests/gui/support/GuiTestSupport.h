// Helpers of the GUI tests: scripted answers for the windows' dialogs, a program folder with a
// settings file, plug-ins enciphered on the spot, and the sample files of examples/.
#pragma once

#include <QDialog>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/WindowServices.h"
#include "support/TestSupport.h"

namespace korvat::gui::test {

using korvat::test::G;
using korvat::test::U;

// Every dialog answered by the test: file dialogs from a queue (nothing = cancelled), modal
// dialogs by a handler (the default closes with the close box), error reports and URLs recorded.
class FakeServices : public WindowServices {
  public:
    std::optional<QString> AskFile(QWidget* parent, const FileDialogRequest& request) override;
    int ShowModal(QDialog& dialog) override;
    void OpenUrl(const QUrl& url) override { urls.push_back(url); }
    void ShowError(QWidget*, const QString& text) override { errors.push_back(text); }
    bool TrayAvailable() const override { return tray; }

    std::deque<QString> fileAnswers;  // a null QString: the user cancelled
    std::vector<FileDialogRequest> fileDialogs;
    std::function<int(QDialog&)> onModal;
    int modalCount = 0;
    std::vector<QUrl> urls;
    std::vector<QString> errors;
    bool tray = false;
};

// The texts of a plug-in, written as UTF-8 and stored as GBK.
struct PluginSetup {
    std::string source = "K3,10.3,voucher.dbf";
    std::string target = "JSP,7.0,import.dat";
    std::vector<std::string> rows = {"FNUM,No,2,FNUM", "FPREPARE,Maker,2,FPREPARE", "单位,Unit,2,_M_",
                                     "END,End,2,FNUM"};
    std::string auxNames = "FAUXNAME";
    std::string auxCodes = "FAUXCODE";
    std::string orderBy = "FNUM";
};
// The plain profile text of the plug-in (GBK).
std::string PluginText(const PluginSetup& setup);
// Enciphers the text under the default pass phrase into path.
void WritePlugin(const std::string& path, const std::string& plainText);

// A program folder: settings file korvat.ini and the working copy live here.
class ProgramFolder {
  public:
    ProgramFolder();
    const std::string& Path() const { return dir_.Path(); }
    std::string File(std::string_view name) const { return dir_.File(name); }
    std::string SettingsPath() const { return File("korvat.ini"); }
    // Writes the settings file from UTF-8 lines (stored as GBK, CR LF).
    void WriteSettings(const std::vector<std::string>& utf8Lines) const;
    // A plug-in in the folder, and the settings file pointing at it.
    std::string UsePlugin(const PluginSetup& setup, const std::vector<std::string>& extraLines = {}) const;
    // The small voucher table of these tests (FNUM, FPREPARE, FAUXNAME, FAUXCODE), three records.
    std::string WriteVoucherTable(std::string_view name, bool withPreparer = true) const;

  private:
    korvat::test::TempDir dir_;
};

// examples/<name>; empty when the file is not there.
std::string ExampleFile(std::string_view name);

// Types text into a widget one character at a time, as key presses carrying the character
// (QTest::keyClicks keeps only Latin-1 characters).
void TypeText(QWidget* widget, const QString& text);

// Lets queued events run for a moment.
void Settle(int ms = 20);

}  // namespace korvat::gui::test
