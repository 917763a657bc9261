// TfrmOption: the options dialog; edits the "VOUCHER" values of the settings file, shows which
// source and target the plug-in serves, and picks and checks another plug-in.
#pragma once

#include <QDialog>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace korvat {
class ProgramState;
class TIniFile;
}  // namespace korvat

namespace korvat::gui {

class WindowServices;

class TfrmOption : public QDialog {
    Q_OBJECT
  public:
    // Builds the dialog over the shared state, opens the profile-file object over the settings
    // file, then runs FormCreate. Errors of the settings load are reported, not raised.
    TfrmOption(ProgramState& state, WindowServices& services, QWidget* owner);
    ~TfrmOption() override;

    // Reloads settings and plug-in, shows their identity and fills the edits; true when the
    // settings are usable. Raises what LoadSettings raises.
    bool RefreshPluginInfo();
    void ePlsChange();
    void sbPlsClick();
    void btDefaultClick();
    // Saves the non-empty edits, then RefreshPluginInfo. Raises the settings file's write error.
    void btOkClick();

    void done(int result) override;

  private:
    void FormCreate();
    void FormClose();
    void BuildControls();
    // Runs a handler at the window's boundary: an error goes to the standard error report.
    template <typename Handler>
    void Guarded(Handler&& handler);

    ProgramState& state_;
    WindowServices& services_;
    std::unique_ptr<TIniFile> ini_;

    QGroupBox* gbVoucherTemp = nullptr;
    QLineEdit* eVoucherPre = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* eCustomer = nullptr;
    QLineEdit* eDepartment = nullptr;
    QLineEdit* eEmployees = nullptr;
    QLineEdit* eTJ = nullptr;
    QLineEdit* eXM = nullptr;
    QGroupBox* gbPlus = nullptr;
    QLineEdit* ePls = nullptr;
    QToolButton* sbPls = nullptr;
    QLabel* lSource = nullptr;
    QLabel* lTarget = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* btDefault = nullptr;
    QPushButton* btOk = nullptr;
};

}  // namespace korvat::gui
