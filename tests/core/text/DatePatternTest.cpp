// Short date patterns: every token width, quoted literals, GBK characters whole; ISO date reading.
#include <gtest/gtest.h>

#include <string>

#include "core/text/DatePattern.h"
#include "support/TestSupport.h"

namespace korvat {
namespace {

using test::G;

TEST(DatePattern, WritesEachTokenAndLiteral) {
    struct Case {
        std::string pattern;
        int year, month, day;
        std::string text;
    };
    const Case cases[] = {
        {"yyyy-MM-dd", 2007, 1, 5, "2007-01-05"},
        {"yyyy/M/d", 2007, 1, 5, "2007/1/5"},
        {"dd.MM.yy", 2007, 12, 31, "31.12.07"},
        {"M/d", 2007, 11, 25, "11/25"},    // one letter: no leading zero, never cut
        {"MMM ddd", 2007, 1, 5, "01 05"},  // longer runs: two digits
        // Years: three letters or more the four-digit year, one or two the year in its century.
        {"yyyy", 5, 1, 1, "0005"},
        {"yyy", 2007, 1, 1, "2007"},
        {"yyyyy", 2007, 1, 1, "2007"},
        {"yy", 2000, 1, 1, "00"},
        {"y", 2007, 1, 1, "7"},
        {"y", 2010, 1, 1, "10"},
        // Literals: GBK text, quoted text (tokens inside are not read), an unclosed quote to the end.
        {G("yyyy年M月d日"), 2007, 1, 5, G("2007年1月5日")},
        {"yyyy'y'MM", 2007, 1, 5, "2007y01"},
        {"'dd'd", 2007, 1, 5, "dd5"},
        {"yyyy''MM", 2007, 1, 5, "200701"},
        {"yyyy'MM", 2007, 1, 5, "2007MM"},
        // A GBK character whose trail byte is a token letter is copied whole; a lead byte at the end
        // is one character.
        {"yyyy\x81"
         "dMM",
         2007, 1, 5,
         "2007\x81"
         "d01"},
        {"\x81y", 2007, 1, 5, "\x81y"},
        {"d\x81", 2007, 1, 5, "5\x81"},
        {"", 2007, 1, 5, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(test::U(c.pattern));
        std::string out = "before:";
        DatePattern(c.pattern).Append(out, c.year, c.month, c.day);
        EXPECT_EQ(out, "before:" + c.text);
    }
}

TEST(DatePattern, ReadsIsoDatesOnly) {
    struct Case {
        const char* text;
        bool valid;
        int year, month, day;
    };
    const Case cases[] = {
        {"2007-05-31", true, 2007, 5, 31},
        {"2000-01-01 12:34:56", true, 2000, 1, 1},  // what follows the date is not read
        {"0001-12-09", true, 1, 12, 9},
        {"2007-5-31", false, 0, 0, 0},
        {"2007/05/31", false, 0, 0, 0},
        {"20070531", false, 0, 0, 0},
        {"2007-05-3", false, 0, 0, 0},
        {"2007-05-3x", false, 0, 0, 0},
        {"2oo7-05-31", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int y = -1, m = -1, d = -1;
        ASSERT_EQ(ReadIsoDate(c.text, y, m, d), c.valid);
        if (c.valid) {
            EXPECT_EQ(y, c.year);
            EXPECT_EQ(m, c.month);
            EXPECT_EQ(d, c.day);
        }
    }
}

}  // namespace
}  // namespace korvat
