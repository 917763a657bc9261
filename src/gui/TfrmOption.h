// TfrmOption: the options dialog; edits the "VOUCHER" values of the settings file, shows which
// source and target the plug-in serves, and picks and checks another plug-in.
#pragma once

#include <QDialog>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class QWidget;

#include "core/settings/Settings.h"

namespace korvat::gui {

class WindowServices;

class TfrmOption : public QDialog {
    Q_OBJECT
  public:
    // Builds the dialog over the shared state, then runs FormCreate. Errors of the settings load are reported, not
    // raised.
    TfrmOption(ProgramState& state, WindowServices& services, QWidget* owner);
    ~TfrmOption() override;

    // Reloads settings and plug-in, shows their identity and fills the edits; true when the
    // settings are usable. Raises what LoadSettings raises.
    bool RefreshPluginInfo();
    void ePlsChange();
    void sbPlsClick();
    void btDefaultClick();
    // Hands the edits to the core's writer (ProgramState::SaveEditedSettings), then
    // RefreshPluginInfo. Raises the settings file's write error.
    void btOkClick();

  protected:
    // Esc does nothing here: the dialog ends without OK only by its close box or the window's
    // close command, as users expect from it.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void FormCreate();
    void BuildControls();
    // The operator renames: one row per pair, and an empty row at the end for a new one.
    void FillOperatorTable();
    // The category names and the voucher-word prefix of settings in their edits.
    void ShowVoucherTexts(const Settings& settings);
    void OperatorTableChanged();
    OperatorMap OperatorsInTable() const;
    // Runs a handler at the window's boundary: an error goes to the standard error report.
    template <typename Handler>
    void Guarded(Handler&& handler);

    ProgramState& state_;
    WindowServices& services_;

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
    QGroupBox* gbOperator = nullptr;
    QTableWidget* sgOperator = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* btDefault = nullptr;
    QPushButton* btOk = nullptr;
};

}  // namespace korvat::gui
