// Qt's own translations: Chinese standard buttons and dialog texts for a Chinese user, English
// (Qt's untranslated texts) for a language Qt has no file for.
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

#include "gui/TfrmAbout.h"
#include "gui/Translations.h"
#include "support/GuiTestSupport.h"

using namespace korvat::gui;
using namespace korvat::gui::test;

class TranslationsTest : public QObject {
    Q_OBJECT
  private slots:
    void chineseUsersGetQtsTextsInChinese() {
        const QString file = InstallQtTranslations(QLocale(QLocale::Chinese, QLocale::China));
        if (file.isEmpty()) QSKIP("Qt's Chinese translations (qt6-translations-l10n) are not installed");
        QVERIFY(file.contains(QStringLiteral("qtbase_zh_CN")));
        QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Open)->text(), QStringLiteral("打开"));
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));

        FakeServices services;
        TfrmAbout about(services, nullptr);
        QCOMPARE(about.findChild<QPushButton*>(QStringLiteral("OKButton"))->text(), QStringLiteral("确定"));
    }

    void aLanguageWithoutTranslationsKeepsQtsOwnTexts() {
        const QString before = QDialogButtonBox(QDialogButtonBox::Cancel).button(QDialogButtonBox::Cancel)->text();
        QVERIFY(InstallQtTranslations(QLocale(QLocale::Swahili, QLocale::Kenya)).isEmpty());
        // Whatever was installed before stays: nothing was replaced.
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), before);
    }
};

QTEST_MAIN(TranslationsTest)
#include "TranslationsTest.moc"
