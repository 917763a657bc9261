// Decimal: reading number texts exactly, sums that never drift, and the two-decimal text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/Decimal.h"

namespace korvat {
namespace {

// Parses with the given separator and records a failure if the text is rejected. It then returns
// the default Decimal, the zero the sums below start from, so the test goes on.
Decimal D(std::string_view text, char separator = '.') {
    std::optional<Decimal> d = Decimal::Parse(text, separator);
    EXPECT_TRUE(d.has_value()) << "'" << text << "' did not parse";
    return d ? *d : Decimal();
}

// ToExactText drops leading and trailing zeros and writes no sign for zero, so "-0.00" gives "0".
// Exponents are spelled out in full digits. A blank text counts as zero. The separator must be the
// one given, so "12.50" is rejected where ',' is the separator. An exponent too large for any
// amount is rejected instead of expanded.
TEST(Decimal, ReadsNumberTextsExactly) {
    struct Case {
        const char* text;
        char separator;
        const char* exact;  // nullptr: not a number
    };
    const Case cases[] = {
        {"0", '.', "0"},
        {"", '.', "0"},  // a blank amount counts nothing
        {"   ", '.', "0"},
        {"12.50", '.', "12.5"},
        {"  -12.50 ", '.', "-12.5"},
        {"+7", '.', "7"},
        {"100", '.', "100"},
        {"100.00", '.', "100"},
        {".5", '.', "0.5"},
        {"5.", '.', "5"},
        {"-0.00", '.', "0"},
        {"0001.0100", '.', "1.01"},
        {"1E-5", '.', "0.00001"},  // as the conversion writes small numbers
        {"1.5E+3", '.', "1500"},
        {"2.5e2", '.', "250"},
        {"-1.25E-2", '.', "-0.0125"},
        {"123456789012345678901234567890.123456789", '.', "123456789012345678901234567890.123456789"},
        {"12,50", ',', "12,5"},  // the locale's separator
        {"1,5E1", ',', "15"},
        {"12.50", ',', nullptr},  // a period is no separator where the comma is
        {"12,50", '.', nullptr},
        {"abc", '.', nullptr},
        {".", '.', nullptr},
        {"-", '.', nullptr},
        {"1E", '.', nullptr},
        {"E5", '.', nullptr},
        {"1.2.3", '.', nullptr},
        {"1 2", '.', nullptr},
        {"0x10", '.', nullptr},
        {"1E999999", '.', nullptr},  // more digits than any amount
        {"INF", '.', nullptr},
        {"NAN", '.', nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        const std::optional<Decimal> d = Decimal::Parse(c.text, c.separator);
        if (c.exact == nullptr) {
            EXPECT_FALSE(d.has_value());
        } else {
            ASSERT_TRUE(d.has_value());
            // The text is written with the same separator it was read with, so "12,50" comes back
            // as "12,5".
            EXPECT_EQ(d->ToExactText(c.separator), c.exact);
        }
    }
}

TEST(Decimal, SumsAreExact) {
    struct Case {
        std::vector<const char*> terms;
        const char* sum;
    };
    const Case cases[] = {
        // Binary floating point gives 0.30000000000000004 here.
        {{"0.1", "0.2"}, "0.3"},
        {{"0.1", "0.2", "-0.3"}, "0"},
        // Carries through every digit and across the 10^9 limbs.
        {{"999999999", "1"}, "1000000000"},
        {{"999999999999999999.99", "0.01"}, "1000000000000000000"},
        {{"0.999999999999", "0.000000000001"}, "1"},
        // Borrows.
        {{"1000000000000000000", "-0.01"}, "999999999999999999.99"},
        {{"1", "-1000000000.5"}, "-999999999.5"},
        // Negatives on either side, and a result that changes sign.
        {{"-5", "3"}, "-2"},
        {{"5", "-8"}, "-3"},
        {{"-5", "-8.75"}, "-13.75"},
        {{"-2.5", "2.50"}, "0"},
        // Different scales.
        {{"1.005", "2.1", "3"}, "6.105"},
        {{"1E-20", "1"}, "1.00000000000000000001"},
        // Many digits.
        {{"12345678901234567890123456789.987654321", "87654321098765432109876543210.012345679"},
         "100000000000000000000000000000"},
    };
    // Terms are added in order with +=. The == check against the parsed sum shows that equality
    // ignores scale: "-2.5" plus "2.50" equals "0".
    for (const Case& c : cases) {
        Decimal sum;
        std::string trace;
        for (const char* term : c.terms) {
            sum += D(term);
            trace += std::string(term) + " ";
        }
        SCOPED_TRACE(trace);
        EXPECT_EQ(sum.ToExactText('.'), c.sum);
        EXPECT_TRUE(sum == D(c.sum));
    }
    // A million cents add up to ten thousand exactly.
    Decimal cents;
    const Decimal cent = D("0.01");
    // Repeated binary floating-point addition of 0.01 drifts away from 10000. The exact sum must
    // hit it after all million additions.
    for (int i = 0; i < 1000000; ++i) cents += cent;
    EXPECT_EQ(cents.ToExactText('.'), "10000");
}

TEST(Decimal, SubtractionAndComparison) {
    // Different scales cancel exactly: 100.10 minus 100.1 is "0". Negating zero still writes "0",
    // and Compare returns -1, 0 or 1 regardless of trailing zeros.
    EXPECT_EQ((D("100.10") - D("100.1")).ToExactText('.'), "0");
    EXPECT_EQ((D("1") - D("1.01")).ToExactText('.'), "-0.01");
    EXPECT_EQ((-D("3.5")).ToExactText('.'), "-3.5");
    EXPECT_EQ((-D("0")).ToExactText('.'), "0");
    EXPECT_EQ(Compare(D("1.50"), D("1.5")), 0);
    EXPECT_EQ(Compare(D("-2"), D("1")), -1);
    EXPECT_EQ(Compare(D("10"), D("9.999")), 1);
    EXPECT_EQ(Compare(D("-10"), D("-9.999")), -1);
    EXPECT_TRUE(D("-0.00").IsZero());
    EXPECT_FALSE(D("-0.00").IsNegative());
    EXPECT_TRUE(D("-0.01").IsNegative());
}

// Halves round away from zero: 0.005 becomes 0.01, -0.005 becomes -0.01, and 9.995 carries to
// 10.00. When -0.004 rounds to zero no minus sign is written. With 0 decimals no separator is
// written, so 2.5 becomes 3.
TEST(Decimal, TwoDecimalTextRoundsHalfAwayFromZero) {
    struct Case {
        const char* text;
        int decimals;
        char separator;
        const char* expected;
    };
    const Case cases[] = {
        {"0", 2, '.', "0.00"},
        {"12.5", 2, '.', "12.50"},
        {"1234567.891", 2, '.', "1234567.89"},
        {"0.005", 2, '.', "0.01"},
        {"0.004999", 2, '.', "0.00"},
        {"-0.005", 2, '.', "-0.01"},
        {"-0.004", 2, '.', "0.00"},  // no "-0.00"
        {"9.995", 2, '.', "10.00"},
        {"-999.999", 2, '.', "-1000.00"},
        {"0.0001", 2, '.', "0.00"},
        {"1E-5", 2, '.', "0.00"},
        {"2.5", 0, '.', "3"},
        {"-2.5", 0, '.', "-3"},
        {"0.5", 0, '.', "1"},
        {"0.4", 0, '.', "0"},
        {"123456789012345678901234567890.125", 2, '.', "123456789012345678901234567890.13"},
        {"12.5", 2, ',', "12,50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The text is always parsed with '.', so the ',' case checks only the separator ToText
        // writes.
        EXPECT_EQ(D(c.text).ToText(c.decimals, c.separator), c.expected);
    }
}

}  // namespace
}  // namespace korvat
