// Locale facts on Windows: the user's decimal symbol and short date pattern from the user locale.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "core/platform/Locale.h"
#include "core/text/NumberText.h"

namespace korvat {
namespace {

std::string UserValue(LCTYPE type) {
    char buffer[128] = {};
    GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer);
    return buffer;
}

// Sets the user's decimal symbol (as Control Panel, Region does) for one test and puts it back.
class UserDecimalSymbol : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = UserValue(LOCALE_SDECIMAL); }
    void TearDown() override {
        SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, saved_.c_str());
        SetLocaleDecimalSeparator('.');
    }
    std::string saved_;
};

TEST_F(UserDecimalSymbol, NumbersFollowTheUsersSymbol) {
    ASSERT_TRUE(SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, ","));
    EXPECT_EQ(platform::ReadLocaleDecimalSeparator(), ',');
    RefreshLocaleDecimalSeparator();
    EXPECT_EQ(FormatFloatGeneral(-2.5), "-2,5");
    EXPECT_EQ(ParseFloat("12,5"), 12.5);

    ASSERT_TRUE(SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, "."));
    EXPECT_EQ(platform::ReadLocaleDecimalSeparator(), '.');
    RefreshLocaleDecimalSeparator();
    EXPECT_EQ(FormatFloatGeneral(-2.5), "-2.5");
}

TEST(LocaleWin, ShortDatePatternIsTheUsers) {
    const std::string users = UserValue(LOCALE_SSHORTDATE);
    ASSERT_FALSE(users.empty());
    EXPECT_EQ(platform::ShortDatePattern(), users);
}

}  // namespace
}  // namespace korvat
