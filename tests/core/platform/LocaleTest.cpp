// Locale facts: the decimal separator of the process locale and the short date pattern.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "core/platform/Locale.h"

namespace korvat {
namespace {

TEST(Locale, DecimalSeparatorOfTheCLocaleIsThePeriod) {
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
    EXPECT_EQ(platform::ReadLocaleDecimalSeparator(), '.');
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Locale, DecimalSeparatorFollowsTheProcessLocale) {
    // Only where a locale with a comma is installed.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    bool found = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            found = true;
            EXPECT_EQ(platform::ReadLocaleDecimalSeparator(), ',') << name;
            break;
        }
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!found) GTEST_SKIP() << "no locale with a decimal comma is installed";
}

TEST(Locale, ShortDatePatternIsIsoOrder) { EXPECT_EQ(platform::ShortDatePattern(), "yyyy-MM-dd"); }

}  // namespace
}  // namespace korvat
