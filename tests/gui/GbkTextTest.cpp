// The GBK boundary of the windows: decoding core texts, encoding edited texts, and the prefix
// edit's byte limit.
#include <QLineEdit>
#include <QTest>

#include "core/text/Errors.h"
#include "core/text/NumberText.h"
#include "gui/GbkLengthValidator.h"
#include "gui/GbkText.h"
#include "gui/Hints.h"
#include "support/GuiTestSupport.h"

using namespace korvat::gui;
using korvat::gui::test::G;

class GbkTextTest : public QObject {
    Q_OBJECT
  private slots:
    void roundTripsChineseAndLatin() {
        for (const char* utf8 : {"数据源打开成功!", "转换失败，数据源版本不符合要求！", "KORVAT", "凭证字 A-1", ""}) {
            const QString text = QString::fromUtf8(utf8);
            QCOMPARE(FromGbk(G(utf8)), text);
            QCOMPARE(ToGbk(text), G(utf8));
        }
    }

    void aLeadByteAloneAtTheEndIsShownNotDropped() {
        QCOMPARE(FromGbk("AB\xB0"), QStringLiteral("AB") + QChar(QChar::ReplacementCharacter));
        QCOMPARE(FromGbk(G("数") + "\xB0"), QStringLiteral("数") + QChar(QChar::ReplacementCharacter));
    }

    void charactersOutsideGbkAreDetected() {
        QVERIFY(GbkCanHold(QStringLiteral("中文 abc é")));
        QVERIFY(!GbkCanHold(QString::fromUtf8("\xF0\x9F\x98\x80")));  // an emoji
        QCOMPARE(GbkByteCount(QStringLiteral("中A")), 3);
    }

    void errorTextsShowUtf8PathsAndGbkValues() {
        QCOMPARE(MixedBytesToDisplay("Cannot open file /tmp/\xE6\x95\xB0.pls"),
                 QStringLiteral("Cannot open file /tmp/数.pls"));
        QCOMPARE(MixedBytesToDisplay("'" + G("金额") + "' is not a valid integer value"),
                 QStringLiteral("'金额' is not a valid integer value"));
    }

    void errorPartsAreEachShownByTheirOwnDecoder() {
        // 职员 in GBK (D6 B0 D4 B1) is also valid UTF-8: read as one byte string it would show as
        // two Hebrew and Armenian letters. As a text part it is always GBK.
        try {
            korvat::ParseInteger(G("职员"));
            QFAIL("no error");
        } catch (const std::exception& error) {
            QCOMPARE(ErrorText(error), QStringLiteral("'职员' is not a valid integer value"));
        }
        // A file name is decoded as the file system's (UTF-8 here), the texts around it as GBK.
        const std::string path = ToFileSystem(QStringLiteral("/tmp/职员/数.ini"));
        const korvat::EIniFileException write(G("职员: ") + korvat::FileNamePart(path));
        QCOMPARE(ErrorText(write), QStringLiteral("职员: /tmp/职员/数.ini"));
        QCOMPARE(std::string(write.what()), G("职员: ") + path);  // what() stays the bytes as they were joined
        // An error raised with a plain string keeps today's reading of it.
        QCOMPARE(ErrorText(korvat::EFOpenError("Cannot open file /tmp/\xE6\x95\xB0.pls")),
                 QStringLiteral("Cannot open file /tmp/数.pls"));
    }

    void prefixEditRefusesAFifthGbkByte_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("four Latin letters fit") << "ABCD"
                                                << "ABCD";
        QTest::newRow("a fifth Latin letter does not") << "ABCDE"
                                                       << "ABCD";
        QTest::newRow("two Chinese characters fit") << "记账"
                                                    << "记账";
        QTest::newRow("a third Chinese character does not") << "记账凭"
                                                            << "记账";
        QTest::newRow("one Chinese and two Latin fit") << "记AB"
                                                       << "记AB";
        QTest::newRow("a Chinese after three Latin does not") << "ABC记"
                                                              << "ABC";
        QTest::newRow("a character outside GBK does not") << QString::fromUtf8("A\xF0\x9F\x98\x80") << "A";
    }
    void prefixEditRefusesAFifthGbkByte() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QLineEdit edit;
        edit.setValidator(new GbkLengthValidator(4, &edit));
        edit.show();
        korvat::gui::test::TypeText(&edit, typed);
        QCOMPARE(edit.text(), kept);
        QVERIFY(static_cast<int>(ToGbk(edit.text()).size()) <= 4);
    }

    void hintsSplitAtTheFirstBar() {
        QCOMPARE(ShortHintPart(QStringLiteral("打开数据源|打开欲导入的数据")), QStringLiteral("打开数据源"));
        QCOMPARE(LongHintPart(QStringLiteral("打开数据源|打开欲导入的数据")), QStringLiteral("打开欲导入的数据"));
        QCOMPARE(LongHintPart(QStringLiteral("帮助目录内容")), QStringLiteral("帮助目录内容"));
        QCOMPARE(LongHintPart(QStringLiteral("a|b|c")), QStringLiteral("b|c"));
        QCOMPARE(LongHintPart(QString()), QString());
    }
};

QTEST_MAIN(GbkTextTest)
#include "GbkTextTest.moc"
