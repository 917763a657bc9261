// Palette, style sheet and pictures of the desktop program.
#include "gui/Look.h"

#include <QApplication>
#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QRadialGradient>
#include <QStyleFactory>
#include <iterator>
#include <vector>

namespace korvat::gui {
namespace {

// The style sheet repeats kAccent as #1f6fb2 (and the disabled grey as #9aa7b4), so a colour
// change must be made in both places.
const QColor kAccent(0x1f, 0x6f, 0xb2);
const QColor kDeepBlue(0x12, 0x3a, 0x63);
const QColor kTeal(0x1c, 0x8c, 0x9c);
const QColor kWindow(0xf4, 0xf6, 0xf9);
const QColor kText(0x1d, 0x2b, 0x3a);

// Selectors such as #pMsg, #pProcess and #frmAbout match widgets by objectName, so renaming a
// widget silently drops its styling; the text must stay Latin-1, as it is read with
// QString::fromLatin1.
const char* const kStyleSheet = R"(
QStatusBar { background: #e9eef4; border-top: 1px solid #c8d2dd; }
QStatusBar::item { border: none; }
QStatusBar QLabel { color: #24364a; padding: 0px 4px; }
QMenuBar { background: #f4f6f9; border-bottom: 1px solid #d5dde6; }
QMenuBar::item { padding: 3px 10px; background: transparent; }
QMenuBar::item:selected { background: #dbe7f3; border-radius: 3px; }
QMenu { background: #ffffff; border: 1px solid #c8d2dd; padding: 4px 0px; }
QMenu::item { padding: 5px 28px 5px 20px; }
QMenu::item:selected { background: #1f6fb2; color: white; }
QMenu::item:disabled { color: #9aa7b4; }
QMenu::separator { height: 1px; background: #e1e7ee; margin: 4px 8px; }
#pMsg { background: transparent; }
#pProcess { background: rgba(255, 255, 255, 236); border: 1px solid #9db4cb; border-radius: 8px;
            color: #15395e; font-weight: bold; padding-top: 18px; }
#lRecCount, #lTime { color: #c0392b; background: transparent; font-weight: normal; }
#pbProcess { border: 1px solid #b9c8d8; border-radius: 4px; background: #edf2f7; }
#pbProcess::chunk { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #2f86c9, stop:1 #21a3a3);
                    border-radius: 3px; }
QGroupBox { border: 1px solid #cfd8e2; border-radius: 6px; margin-top: 9px; background: #ffffff; }
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0px 4px; color: #1f6fb2; }
QLineEdit { border: 1px solid #b9c6d3; border-radius: 3px; padding: 0px 3px; background: #ffffff;
            selection-background-color: #1f6fb2; }
QLineEdit:focus { border: 1px solid #1f6fb2; }
QToolButton#sbPls { border: 1px solid #b9c6d3; border-radius: 3px; background: #eef3f8; }
QToolButton#sbPls:hover { background: #dbe7f3; }
QPushButton { border: 1px solid #9fb3c8; border-radius: 4px; padding: 2px 8px; background: #f7f9fb; }
QPushButton:hover { background: #e4edf6; }
QPushButton:pressed { background: #d3e2f1; }
QPushButton:disabled { color: #9aa7b4; border-color: #ccd5de; }
QPushButton:default { border: 1px solid #1f6fb2; }
#lSource, #lTarget { color: #24364a; }
#frmAbout #Panel3 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #123a63, stop:1 #1c8c9c); }
#frmAbout #Panel1, #frmAbout #Panel2 { background: #ffffff; }
#frmAbout #Bevel1, #frmAbout #Bevel2 { color: #d5dde6; }
#frmAbout #ProductName { color: #1f4fb2; }
#frmAbout #Label1 { color: #1f6fb2; text-decoration: underline; }
#frmAbout #QQ { color: #5b6b7b; }
)";

}  // namespace

void ApplyLook(QApplication& app) {
    // Fusion draws alike on every platform and follows the palette set below, so the colours look
    // the same on Windows and Linux.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette;
    palette.setColor(QPalette::Window, kWindow);
    palette.setColor(QPalette::WindowText, kText);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, QColor(0xee, 0xf2, 0xf6));
    palette.setColor(QPalette::Text, kText);
    palette.setColor(QPalette::Button, QColor(0xf7, 0xf9, 0xfb));
    palette.setColor(QPalette::ButtonText, kText);
    palette.setColor(QPalette::Highlight, kAccent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0xff, 0xfd, 0xf2));
    palette.setColor(QPalette::ToolTipText, kText);
    palette.setColor(QPalette::Link, kAccent);
    // setColor without a group set the colour for all groups; these three lines then override only
    // the Disabled group so greyed text matches the style sheet's grey.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x9a, 0xa7, 0xb4));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x9a, 0xa7, 0xb4));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x9a, 0xa7, 0xb4));
    app.setPalette(palette);

    // A Chinese UI font where the system has one (Windows: Microsoft YaHei, SimSun; Linux and Wine:
    // Noto or WenQuanYi), so Chinese texts never fall back to boxes or to a hard-to-read default.
    QFont font = app.font();
    // The list below is in order of preference and the first installed family wins; when none is
    // installed, the application's default family stays.
    const QStringList families = QFontDatabase::families();
    for (const QString& family : {QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"),
                                  QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC"),
                                  QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("WenQuanYi Micro Hei")}) {
        if (families.contains(family)) {
            font.setFamily(family);
            break;
        }
    }
    // The 9-point size is applied whichever family was found.
    font.setPointSize(9);
    app.setFont(font);
    app.setStyleSheet(QString::fromLatin1(kStyleSheet));
    // The icon is painted at run time by ProgramPicture, so no image file has to ship with the
    // program.
    app.setWindowIcon(ProgramIcon());
}

QPixmap BackgroundPicture(QSize size) {
    // The first fillRect covers every pixel, so the uninitialised pixmap needs no fill of its own.
    QPixmap picture(size);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(size));

    // The gradient runs diagonally from deep blue at the top left, through a middle blue at 65
    // percent, to teal at the bottom right.
    QLinearGradient sky(area.topLeft(), area.bottomRight());
    sky.setColorAt(0.0, kDeepBlue);
    sky.setColorAt(0.65, QColor(0x1b, 0x5c, 0x8f));
    sky.setColorAt(1.0, kTeal);
    painter.fillRect(area, sky);

    // A faint ledger grid, the accountant's paper.
    painter.setPen(QPen(QColor(255, 255, 255, 16), 1));
    // Lines every 24 pixels in white at alpha 16 of 255, so they barely show against the gradient.
    for (int x = 0; x < size.width(); x += 24) painter.drawLine(x, 0, x, size.height());
    for (int y = 0; y < size.height(); y += 24) painter.drawLine(0, y, size.width(), y);

    // Two soft glows.
    for (const auto& [centre, radius, alpha] :
         {std::tuple{QPointF(area.width() * 0.86, area.height() * 0.18), 150.0, 70},
          std::tuple{QPointF(area.width() * 0.12, area.height() * 1.05), 190.0, 55}}) {
        // Each glow fades from its alpha to fully transparent at its radius; the second centre
        // lies below the picture at 1.05 of the height, so only its upper part shows.
        QRadialGradient glow(centre, radius);
        glow.setColorAt(0.0, QColor(120, 200, 230, alpha));
        glow.setColorAt(1.0, QColor(120, 200, 230, 0));
        painter.fillRect(area, glow);
    }

    // A wave of flowing records.
    QPainterPath wave;
    // The curve starts at 78 percent of the height on the left and ends at 72 percent on the
    // right; the two lineTo calls close it along the bottom so the fill covers everything beneath
    // it.
    wave.moveTo(0, area.height() * 0.78);
    wave.cubicTo(area.width() * 0.3, area.height() * 0.62, area.width() * 0.6, area.height() * 0.95, area.width(),
                 area.height() * 0.72);
    wave.lineTo(area.width(), area.height());
    wave.lineTo(0, area.height());
    wave.closeSubpath();
    painter.fillPath(wave, QColor(255, 255, 255, 22));

    // The product's name and what it does.
    QFont title = QApplication::font();
    // Pixel sizes rather than point sizes keep the text matched to the fixed pixel positions
    // below, whatever the screen's resolution.
    title.setPixelSize(34);
    title.setBold(true);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    painter.setFont(title);
    painter.setPen(QColor(255, 255, 255, 235));
    // Text positions are baselines: the title at y 56 and the subtitle at y 80, with the rule at y
    // 90 beneath them.
    painter.drawText(QPointF(24, 56), QStringLiteral("KORVAT"));

    QFont subtitle = QApplication::font();
    subtitle.setPixelSize(13);
    painter.setFont(subtitle);
    painter.setPen(QColor(215, 234, 246, 230));
    painter.drawText(QPointF(26, 80), QStringLiteral("金蝶K3 凭证数据  →  金算盘 导入文件"));

    painter.setPen(QPen(QColor(255, 255, 255, 90), 2));
    // A 70-pixel rule from x 26 to 96, aligned with the subtitle's left edge.
    painter.drawLine(QPointF(26, 90), QPointF(96, 90));
    return picture;
}

QPixmap ProgramPicture(int side) {
    QPixmap picture(side, side);
    // Transparent so the corners outside the rounded tile show through wherever the icon is drawn.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The tile is inset 6 percent on each side and rounded by 20 percent of the side: at side 32
    // it starts at 1.92 and is 28.16 pixels wide.
    const QRectF tile(side * 0.06, side * 0.06, side * 0.88, side * 0.88);
    QLinearGradient fill(tile.topLeft(), tile.bottomRight());
    fill.setColorAt(0.0, QColor(0x2f, 0x86, 0xc9));
    fill.setColorAt(1.0, QColor(0x1c, 0x8c, 0x9c));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(tile, side * 0.2, side * 0.2);

    // Two stacked sheets: the source table turning into the import file.
    painter.setBrush(QColor(255, 255, 255, 90));
    // The back sheet is translucent and partly covered by the opaque front sheet, which is drawn
    // after it.
    painter.drawRoundedRect(QRectF(side * 0.2, side * 0.22, side * 0.42, side * 0.5), side * 0.05, side * 0.05);
    painter.setBrush(QColor(255, 255, 255, 240));
    const QRectF sheet(side * 0.36, side * 0.3, side * 0.44, side * 0.52);
    painter.drawRoundedRect(sheet, side * 0.05, side * 0.05);
    // The pen is 3.5 percent of the side but never under one pixel: at side 16 that would be 0.56,
    // so 1 is used.
    painter.setPen(QPen(QColor(0x1f, 0x6f, 0xb2), std::max(1.0, side * 0.035), Qt::SolidLine, Qt::RoundCap));
    for (int line = 0; line < 3; ++line) {
        // The three lines sit at 28, 50 and 72 percent of the sheet's height; the third stops 40
        // percent short of the right edge instead of 18.
        const double y = sheet.top() + sheet.height() * (0.28 + 0.22 * line);
        painter.drawLine(QPointF(sheet.left() + sheet.width() * 0.18, y),
                         QPointF(sheet.right() - sheet.width() * (line == 2 ? 0.4 : 0.18), y));
    }
    return picture;
}

QIcon ProgramIcon() {
    QIcon icon;
    // Several sizes let Qt pick the nearest picture for each place the icon appears instead of
    // scaling a single one.
    for (int side : {16, 24, 32, 48, 64, 128}) icon.addPixmap(ProgramPicture(side));
    return icon;
}

QByteArray ProgramIconFile() {
    // 256 is the largest side an entry can state, since its one-byte width field writes it as 0
    // below.
    const int sides[] = {16, 24, 32, 48, 64, 128, 256};
    const int count = static_cast<int>(std::size(sides));
    std::vector<QByteArray> images;
    for (int side : sides) {
        QByteArray png;
        QBuffer buffer(&png);
        // Each image is stored as PNG data, which icon files accept in place of a bitmap.
        buffer.open(QIODevice::WriteOnly);
        ProgramPicture(side).save(&buffer, "PNG");
        images.push_back(png);
    }
    QByteArray file;
    // Icon file fields are little-endian, so the low byte goes first.
    const auto put16 = [&](int value) {
        file.append(static_cast<char>(value & 0xFF));
        file.append(static_cast<char>((value >> 8) & 0xFF));
    };
    const auto put32 = [&](qsizetype value) {
        put16(static_cast<int>(value & 0xFFFF));
        put16(static_cast<int>((value >> 16) & 0xFFFF));
    };
    // ICONDIR: reserved, type 1 (icon), number of images; then one 16-byte entry per image.
    put16(0);
    put16(1);
    put16(count);
    // The first image starts after the 6-byte header and the 16-byte entries: with 7 sizes that is
    // 6 + 112 = 118, and each later image starts where the previous one ends.
    qsizetype offset = 6 + 16 * count;
    for (int i = 0; i < count; ++i) {
        const int side = sides[i] >= 256 ? 0 : sides[i];  // 0 stands for 256
        file.append(static_cast<char>(side));
        file.append(static_cast<char>(side));
        file.append('\0');  // no palette
        file.append('\0');  // reserved
        put16(1);           // colour planes
        put16(32);          // bits per pixel
        // The entry gives the PNG data's size, then its offset from the start of the file.
        put32(images[i].size());
        put32(offset);
        offset += images[i].size();
    }
    // Images are appended in the order of their entries, which is what keeps the offsets computed
    // above valid.
    for (const QByteArray& image : images) file.append(image);
    return file;
}

}  // namespace korvat::gui
