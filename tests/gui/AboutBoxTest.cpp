// TMyVer over the compiled-in and over injected version records, and the About box it fills.
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "gui/GbkText.h"
#include "gui/TMyVer.h"
#include "gui/TfrmAbout.h"
#include "gui/VersionRecord.h"
#include "support/GuiTestSupport.h"

using namespace korvat::gui;
using korvat::gui::test::FakeServices;
using korvat::gui::test::G;

namespace {

// A version record made by the test; counts how often it was read.
class InjectedResource : public VersionResource {
  public:
    // ReadRecord ignores the name it is given and returns the same block on every call, counting
    // each call.
    explicit InjectedResource(std::optional<VersionBlock> block) : block_(std::move(block)) {}
    std::optional<VersionBlock> ReadRecord(const std::string&) const override {
        ++reads;
        return block_;
    }
    // Mutable so the const ReadRecord can count; tests read the count to see how often a record
    // was fetched.
    mutable int reads = 0;

  private:
    std::optional<VersionBlock> block_;
};

// The program's record without the given key.
VersionBlock ProgramRecordWithout(const std::string& key) {
    // A copy of the compiled-in record with every value whose path ends in a backslash and the key
    // removed.
    VersionBlock block = ProgramVersionBlock();
    // Matching on the backslash as well means removing "Name" would leave "\ProductName" alone.
    std::erase_if(block.values, [&](const VersionValue& v) { return v.path.ends_with("\\" + key); });
    return block;
}

// The value of key in the compiled-in record.
std::string RecordText(const std::string& key) {
    // The first compiled-in value whose path ends in a backslash and key, or an empty string when
    // none matches.
    for (const VersionValue& value : ProgramVersionBlock().values)
        if (value.path.ends_with("\\" + key)) return value.value;
    return {};
}

// Finds the label by its object name anywhere inside the box.
QString LabelText(QWidget& box, const char* name) { return box.findChild<QLabel*>(QLatin1String(name))->text(); }

}  // namespace

class AboutBoxTest : public QObject {
    Q_OBJECT
  private slots:
    // A default TMyVer reads the compiled-in record.
    void programRecordGivesEveryTextUpToComments() {
        const TMyVer version;
        QCOMPARE(version.FileDescription(), std::string("KORVAT"));
        QCOMPARE(version.FileVersion(), std::string("10.6.2007.531"));
        QCOMPARE(version.InternalName(), std::string("KORVAT.EXE"));
        QCOMPARE(version.OriginalFilename(), std::string("KORVAT.EXE"));
        QCOMPARE(version.ProductName(), std::string("KORVAT"));
        QCOMPARE(version.ProductVersion(), std::string("10.6.2007.531"));
        QCOMPARE(version.Comments(), std::string("KORVAT"));
        // The GBK texts as the compiled-in record has them (on Windows this is read from the program
        // file's own version resource, so the resource and the record must agree).
        QCOMPARE(version.CompanyName(), RecordText("CompanyName"));
        QCOMPARE(version.LegalCopyright(), RecordText("LegalCopyright"));
        QCOMPARE(version.LegalTrademarks(), RecordText("LegalTrademarks"));
        QCOMPARE(version.CompanyName(), std::string("KORVAT \xBF\xAA\xB7\xA2\xD7\xE9"));
        // Author is read after the last value the record holds, so it stays empty.
        QCOMPARE(version.Author(), std::string());  // absent: the reading ends there
        QVERIFY(version.VersionFilePath().empty());
        // "Mmm dd yyyy", e.g. "May 31 2007".
        QVERIFY2(QRegularExpression(QStringLiteral("^[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}$"))
                     .match(QString::fromStdString(version.BuildDate()))
                     .hasMatch(),
                 version.BuildDate().c_str());
    }

    // Texts looked up before the missing FileVersion keep their values, and every later one stays
    // empty. BuildDate is still set, because the translation was found.
    void aMissingKeyEndsTheReading() {
        const InjectedResource resource(ProgramRecordWithout("FileVersion"));
        const TMyVer version(&resource);
        // CompanyName comes before FileVersion in the look-up order; everything after stays empty.
        QCOMPARE(version.CompanyName(), ProgramVersionBlock().values[1].value);
        for (const std::string* text : {&version.FileVersion(), &version.ProductName(), &version.FileDescription(),
                                        &version.InternalName(), &version.LegalCopyright(), &version.Comments()})
            QVERIFY(text->empty());
        QVERIFY(!version.BuildDate().empty());
    }

    // A value of a single zero byte reads as empty, but unlike a missing key it does not stop the
    // later look-ups, so Comments is still filled.
    void anEmptyValueDoesNotEndTheReading() {
        VersionBlock block = ProgramVersionBlock();
        for (VersionValue& v : block.values)
            if (v.path.ends_with("\\ProductName")) v.value = std::string("\0", 1);
        const InjectedResource resource(block);
        const TMyVer version(&resource);
        QVERIFY(version.ProductName().empty());
        QCOMPARE(version.Comments(), std::string("KORVAT"));
    }

    // Both a missing record and a record whose first entry, the translation, was removed leave
    // every text empty, BuildDate included.
    void noRecordOrNoTranslationLeavesEverythingEmpty() {
        VersionBlock noTranslation = ProgramVersionBlock();
        noTranslation.values.erase(noTranslation.values.begin());
        for (const std::optional<VersionBlock>& block : {std::optional<VersionBlock>(), std::optional(noTranslation)}) {
            const InjectedResource resource(block);
            const TMyVer version(&resource);
            QVERIFY(version.CompanyName().empty());
            QVERIFY(version.ProductName().empty());
            QVERIFY(version.BuildDate().empty());  // set only once a translation is found
        }
    }

    // FileVersion sits under another table than the one the translation names, so it is not found.
    void anotherTranslationNamesAnotherStringTable() {
        // Language 0x0409, code page 0x04B0: the table "040904B0" holds the texts.
        VersionBlock block;
        block.values = {{"\\VarFileInfo\\Translation", std::string("\x09\x04\xB0\x04", 4)},
                        {"\\StringFileInfo\\040904B0\\CompanyName", "Acme"},
                        {"\\StringFileInfo\\080403A8\\FileVersion", "1.0"}};
        const InjectedResource resource(block);
        const TMyVer version(&resource);
        QCOMPARE(version.CompanyName(), std::string("Acme"));
        QVERIFY(version.FileVersion().empty());
    }

    void boxShowsTheRecordWithTheTwoLabelsCrossed() {
        FakeServices services;
        TfrmAbout box(services, nullptr);
        box.show();
        const TMyVer version;
        QCOMPARE(box.windowTitle(), QStringLiteral("关于 KORVAT"));
        QCOMPARE(LabelText(box, "CompanyName"), FromGbk(version.LegalCopyright()));
        QCOMPARE(LabelText(box, "ProductName"), QStringLiteral("KORVAT"));
        QCOMPARE(LabelText(box, "Version"), QStringLiteral("版本: 10.6.2007.531"));
        QCOMPARE(LabelText(box, "BuildTime"),
                 QStringLiteral("编译日期:") + QString::fromStdString(version.BuildDate()));
        QCOMPARE(LabelText(box, "Copyright"), QStringLiteral("版权所有 ") + FromGbk(version.CompanyName()));
        QCOMPARE(LabelText(box, "Comments"), QStringLiteral("说明: KORVAT"));
        QVERIFY(!LabelText(box, "QQ").isEmpty());
        // The crossing is visible only when the two entries differ.
        QVERIFY(version.LegalCopyright() != version.CompanyName());
        // The box keeps a fixed size.
        QCOMPARE(box.size(), QSize(313, 340));
    }

    // With no record, each label holds only its fixed prefix, and the window title holds only its
    // prefix.
    void boxWithoutRecordShowsThePrefixesOnly() {
        FakeServices services;
        const InjectedResource resource(std::nullopt);
        TfrmAbout box(services, nullptr, &resource);
        box.show();
        QCOMPARE(box.windowTitle(), QStringLiteral("关于 "));
        QCOMPARE(LabelText(box, "CompanyName"), QString());
        QCOMPARE(LabelText(box, "ProductName"), QString());
        QCOMPARE(LabelText(box, "Version"), QStringLiteral("版本: "));
        QCOMPARE(LabelText(box, "BuildTime"), QStringLiteral("编译日期:"));
        QCOMPARE(LabelText(box, "Copyright"), QStringLiteral("版权所有 "));
        QCOMPARE(LabelText(box, "Comments"), QStringLiteral("说明: "));
    }

    // Each show fetches the record again, so two shows make two reads, and the text they produce
    // is the same.
    void everyShowingReadsTheRecordAgain() {
        FakeServices services;
        const InjectedResource resource(ProgramVersionBlock());
        TfrmAbout box(services, nullptr, &resource);
        box.show();
        const QString first = LabelText(box, "Copyright");
        box.hide();
        box.show();
        QCOMPARE(resource.reads, 2);
        QCOMPARE(LabelText(box, "Copyright"), first);
    }

    // Clicking the link hands its own text to the services as one URL. OK is the default button,
    // and clicking it accepts and hides the box.
    void webAddressOpensOnClickAndOkCloses() {
        FakeServices services;
        TfrmAbout box(services, nullptr);
        box.show();
        auto* link = box.findChild<QLabel*>(QStringLiteral("Label1"));
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(services.urls.size(), std::size_t(1));
        QCOMPARE(services.urls[0].toString(), link->text());
        auto* ok = box.findChild<QPushButton*>(QStringLiteral("OKButton"));
        QVERIFY(ok->isDefault());
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(box.result(), int(QDialog::Accepted));
        QVERIFY(!box.isVisible());
    }
};

// Qt's test main runs each private slot of AboutBoxTest as a separate test.
QTEST_MAIN(AboutBoxTest)
#include "AboutBoxTest.moc"
