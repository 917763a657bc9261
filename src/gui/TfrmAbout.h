// TfrmAbout: the About box; shows the product's identity from the program's version record.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace korvat::gui {

class VersionResource;
class WindowServices;

class TfrmAbout : public QDialog {
    Q_OBJECT
  public:
    // resource: where TMyVer reads the record (the compiled-in one when null; tests inject theirs).
    TfrmAbout(WindowServices& services, QWidget* owner, const VersionResource* resource = nullptr);

    // Fills the labels from a TMyVer made for this showing; runs at every show.
    void FormShow();
    // Opens the maker's web address.
    void Label1Click();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    WindowServices& services_;
    const VersionResource* resource_;

    QWidget* Panel3 = nullptr;
    QLabel* ProgramIcon = nullptr;
    QWidget* Panel1 = nullptr;
    QFrame* Bevel2 = nullptr;
    QLabel* CompanyName = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* BuildTime = nullptr;
    QLabel* Copyright = nullptr;
    QLabel* Comments = nullptr;
    QLabel* QQ = nullptr;
    QWidget* Panel2 = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* OKButton = nullptr;
};

}  // namespace korvat::gui
