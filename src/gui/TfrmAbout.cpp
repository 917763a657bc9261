// TfrmAbout: the About box, filled at each showing from TMyVer.
#include "gui/TfrmAbout.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

#include "gui/GbkText.h"
#include "gui/Look.h"
#include "gui/TMyVer.h"
#include "gui/WindowServices.h"

namespace korvat::gui {
namespace {

// The dialog is fixed at 313 by 340 pixels: a 113-pixel icon strip on the left and a 41-pixel
// button strip along the bottom.
constexpr int kWidth = 313;
constexpr int kHeight = 340;
constexpr int kIconStrip = 113;
constexpr int kButtonStrip = 41;

// The label is owned by its parent widget; the object name lets findChild locate it.
QLabel* MakeLabel(QWidget* parent, const char* name, QRect geometry) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    return label;
}

}  // namespace

// Only builds the widgets; every text except the web address is filled by FormShow at each
// showing.
TfrmAbout::TfrmAbout(WindowServices& services, QWidget* owner, const VersionResource* resource)
    : QDialog(owner), services_(services), resource_(resource) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("frmAbout"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(kWidth, kHeight);

    // The upper panels are 340 - 41 = 299 pixels high and end where the button strip begins.
    const int upper = kHeight - kButtonStrip;
    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setGeometry(0, 0, kIconStrip, upper);
    Panel3->setAttribute(Qt::WA_StyledBackground);
    ProgramIcon = MakeLabel(Panel3, "ProgramIcon", {0, 0, kIconStrip, upper});
    ProgramIcon->setAlignment(Qt::AlignCenter);
    ProgramIcon->setPixmap(ProgramPicture(80));

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(kIconStrip, 0, kWidth - kIconStrip, upper);
    Panel1->setAttribute(Qt::WA_StyledBackground);
    Bevel2 = new QFrame(Panel1);
    Bevel2->setObjectName(QStringLiteral("Bevel2"));
    Bevel2->setGeometry(0, 0, 1, upper);
    Bevel2->setFrameShape(QFrame::VLine);

    // Each text label is 313 - 113 - 12 = 188 pixels wide, starting 10 pixels into Panel1.
    const int width = kWidth - kIconStrip - 12;
    CompanyName = MakeLabel(Panel1, "CompanyName", {10, 18, width, 18});
    QFont company = CompanyName->font();
    company.setPixelSize(13);
    CompanyName->setFont(company);
    ProductName = MakeLabel(Panel1, "ProductName", {10, 44, width, 24});
    QFont product(QStringLiteral("Arial"));
    product.setPixelSize(16);
    product.setBold(true);
    ProductName->setFont(product);
    Version = MakeLabel(Panel1, "Version", {10, 80, width, 18});
    BuildTime = MakeLabel(Panel1, "BuildTime", {10, 104, width, 18});
    Copyright = MakeLabel(Panel1, "Copyright", {10, 128, width, 18});
    // Comments starts at x 4 with a 6-pixel left margin, so its wrapped text lines up at 10 like
    // the other labels.
    Comments = MakeLabel(Panel1, "Comments", {4, 156, 193, 65});
    Comments->setContentsMargins(6, 0, 0, 0);
    Comments->setWordWrap(true);
    Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The contact line sits 28 pixels above the button strip, at y 271.
    QQ = MakeLabel(Panel1, "QQ", {10, upper - 28, width, 18});

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(0, upper, kWidth, kButtonStrip);
    Panel2->setAttribute(Qt::WA_StyledBackground);
    Bevel1 = new QFrame(Panel2);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(0, 0, kWidth, 1);
    Bevel1->setFrameShape(QFrame::HLine);
    Label1 = MakeLabel(Panel2, "Label1", {8, 8, 200, 25});
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setText(FromGbk(MakerWebAddress()));
    Label1->setCursor(Qt::PointingHandCursor);
    // Label1 is clicked through eventFilter, which turns a left-button release into Label1Click.
    Label1->installEventFilter(this);
    // "OK" as Qt's own buttons read in the user's language (确定 in Chinese); "OK" untranslated.
    OKButton = new QPushButton(QCoreApplication::translate("QPlatformTheme", "OK"), Panel2);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    // OK sits at x 230, leaving an 8-pixel margin on the right of the strip.
    OKButton->setGeometry(kWidth - 8 - 75, 8, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

// FormShow runs before the base showEvent, so the labels hold their texts before the dialog is
// first painted.
void TfrmAbout::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

// Only a left-button release on Label1 is consumed; every other event goes on to QDialog.
bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label1 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Label1Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmAbout::FormShow() {
    // A fresh TMyVer per showing reads the version record again; a null resource_ makes it use the
    // default one.
    const TMyVer version(resource_);
    setWindowTitle(QStringLiteral("关于 ") + FromGbk(version.ProductName()));
    // The label named CompanyName shows the short name, and Copyright the company's name.
    CompanyName->setText(FromGbk(version.LegalCopyright()));
    ProductName->setText(FromGbk(version.ProductName()));
    Version->setText(QStringLiteral("版本: ") + FromGbk(version.FileVersion()));
    Copyright->setText(QStringLiteral("版权所有 ") + FromGbk(version.CompanyName()));
    BuildTime->setText(QStringLiteral("编译日期:") + FromGbk(version.BuildDate()));
    Comments->setText(QStringLiteral("说明: ") + FromGbk(version.Comments()));
    QQ->setText(FromGbk(MakerContactText()));
}

// Whether the address could be opened is not checked; a failure leaves the dialog as it was.
void TfrmAbout::Label1Click() { services_.OpenUrl(QUrl(FromGbk(MakerWebAddress()))); }

}  // namespace korvat::gui
