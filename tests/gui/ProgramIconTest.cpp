// The Windows icon file of korvat.exe (src/gui/resources/korvat.ico) against the picture drawn in
// code: the stored file must be what korvat-icon writes today.
#include <QFile>
#include <QImage>
#include <QTest>

#include "gui/Look.h"

using namespace korvat::gui;

namespace {

struct IconEntry {
    int side = 0;
    QByteArray image;
};

// The images of an .ico file; empty when its directory is malformed.
std::vector<IconEntry> ReadIcon(const QByteArray& file) {
    // Little-endian readers over the file bytes; each index they are given has already been
    // checked against the file size by the tests below.
    const auto u8 = [&](qsizetype at) { return static_cast<unsigned>(static_cast<unsigned char>(file[at])); };
    const auto u16 = [&](qsizetype at) { return u8(at) | u8(at + 1) << 8; };
    const auto u32 = [&](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
    std::vector<IconEntry> entries;
    // An .ico header is six bytes: a reserved zero, type 1 for icons, and the image count;
    // anything else counts as not an icon.
    if (file.size() < 6 || u16(0) != 0 || u16(2) != 1) return {};
    const unsigned count = u16(4);
    // Each directory entry is 16 bytes, so three images need 6 + 48 = 54 bytes before any image
    // data.
    if (file.size() < 6 + 16 * static_cast<qsizetype>(count)) return {};
    for (unsigned i = 0; i < count; ++i) {
        const qsizetype at = 6 + 16 * static_cast<qsizetype>(i);
        // Bytes 8 and 12 of an entry hold the image's length and its offset in the file.
        const unsigned size = u32(at + 8), offset = u32(at + 12);
        // Written as size > file.size() - offset so that no sum can wrap: an offset of 100 with
        // size 0xFFFFFFF0 in a 200-byte file is refused here.
        if (offset > file.size() || size > file.size() - offset) return {};
        // A width byte of 0 means 256 pixels, the one size that does not fit in a byte.
        entries.push_back({u8(at) == 0 ? 256 : static_cast<int>(u8(at)), file.mid(offset, size)});
    }
    return entries;
}

}  // namespace

class ProgramIconTest : public QObject {
    Q_OBJECT
  private slots:
    void iconFileHoldsEverySizeOfThePicture() {
        const std::vector<IconEntry> written = ReadIcon(ProgramIconFile());
        // Seven sizes are expected, listed from 16 up to 256 pixels.
        QCOMPARE(written.size(), std::size_t{7});
        QCOMPARE(written.front().side, 16);
        QCOMPARE(written.back().side, 256);
        for (const IconEntry& entry : written) {
            const QImage image = QImage::fromData(entry.image, "PNG");
            // The PNG's own size must agree with the width in its directory entry.
            QCOMPARE(image.size(), QSize(entry.side, entry.side));
            // Both sides are converted to ARGB32, so only the pixels are compared, not how each
            // image happens to be stored.
            QCOMPARE(image.convertToFormat(QImage::Format_ARGB32),
                     ProgramPicture(entry.side).toImage().convertToFormat(QImage::Format_ARGB32));
        }
    }

    void storedIconFileIsTheCurrentPicture() {
        QFile stored(QStringLiteral(KORVAT_SOURCE_DIR "/src/gui/resources/korvat.ico"));
        // On failure the message names the path that could not be opened.
        QVERIFY2(stored.open(QIODevice::ReadOnly), qPrintable(stored.fileName()));
        const std::vector<IconEntry> entries = ReadIcon(stored.readAll());
        QVERIFY2(!entries.empty(), "korvat.ico is not an icon file");
        for (const IconEntry& entry : entries) {
            // Pixels, not bytes: another PNG encoder may compress the same picture differently.
            const QImage image = QImage::fromData(entry.image, "PNG").convertToFormat(QImage::Format_ARGB32);
            QVERIFY2(image == ProgramPicture(entry.side).toImage().convertToFormat(QImage::Format_ARGB32),
                     "korvat.ico differs from the picture drawn in code: write it anew with "
                     "korvat-icon src/gui/resources/korvat.ico");
        }
    }
};

QTEST_MAIN(ProgramIconTest)
#include "ProgramIconTest.moc"
