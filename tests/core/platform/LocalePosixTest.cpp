// Locale facts: the decimal separator of the process locale and the short date pattern.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/platform/Locale.h"
#include "core/text/NumberText.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

// Restores the numeric locale and the separator a test changed.
class LocaleTest : public ::testing::Test {
  protected:
    void SetUp() override { saved = std::setlocale(LC_NUMERIC, nullptr); }
    void TearDown() override {
        std::setlocale(LC_NUMERIC, saved.c_str());
        SetLocaleDecimalSeparator('.');
    }
    std::string saved;
};

TEST_F(LocaleTest, DecimalSeparatorOfTheCLocaleIsThePeriod) {
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
    EXPECT_EQ(platform::ReadLocaleDecimalSeparator(), '.');
}

TEST_F(LocaleTest, DecimalSeparatorFollowsTheProcessLocale) {
    // A German locale compiled into a private folder, so the test does not depend on the locales
    // the machine happens to have installed.
    if (!std::filesystem::exists("/usr/bin/localedef") || !std::filesystem::exists("/usr/share/i18n/locales/de_DE")) {
        GTEST_SKIP() << "localedef or the de_DE locale source is missing";
    }
    test::TempDir dir;
    auto made = test::RunProgram({"/usr/bin/localedef", "-i", "de_DE", "-f", "UTF-8", dir.File("de_DE.UTF-8")});
    ASSERT_TRUE(std::filesystem::exists(dir.File("de_DE.UTF-8/LC_NUMERIC"))) << made.err;
    const char* oldLocPath = std::getenv("LOCPATH");
    const std::string restoreLocPath = oldLocPath ? oldLocPath : "";
    setenv("LOCPATH", dir.Path().c_str(), 1);
    const char* set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    if (oldLocPath) {
        setenv("LOCPATH", restoreLocPath.c_str(), 1);
    } else {
        unsetenv("LOCPATH");
    }
    ASSERT_NE(set, nullptr);

    EXPECT_EQ(platform::ReadLocaleDecimalSeparator(), ',');
    RefreshLocaleDecimalSeparator();
    EXPECT_EQ(LocaleDecimalSeparator(), ',');
    EXPECT_EQ(FormatFloatGeneral(-2.5), "-2,5");
    EXPECT_EQ(ParseFloat("12,5"), 12.5);

    // The number rules use the separator they are given, never the C library's own idea of it.
    SetLocaleDecimalSeparator('.');
    EXPECT_EQ(FormatFloatGeneral(1234567890123456.0), "1.23456789012346E15");
    EXPECT_EQ(FormatFloatGeneral(0.5), "0.5");
    EXPECT_EQ(ParseFloat("1.5e2"), 150.0);
}

TEST(Locale, ShortDatePatternIsIsoOrder) { EXPECT_EQ(platform::ShortDatePattern(), "yyyy-MM-dd"); }

}  // namespace
}  // namespace korvat
