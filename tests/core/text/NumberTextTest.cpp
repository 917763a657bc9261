// Number text: integers and floating-point values read from text and written as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/text/Errors.h"
#include "core/text/NumberText.h"

namespace korvat {
namespace {

// Each test states the separator it needs and puts the period back afterwards.
class NumberText : public ::testing::Test {
  protected:
    void SetUp() override { SetLocaleDecimalSeparator('.'); }
    void TearDown() override { SetLocaleDecimalSeparator('.'); }
};

struct IntegerCase {
    std::string text;
    std::int32_t value;
};

TEST_F(NumberText, ParseIntegerAcceptsDecimalAndHexadecimal) {
    const std::vector<IntegerCase> cases = {
        {"0", 0},
        {"7", 7},
        {"  42", 42},
        {"+5", 5},
        {"-5", -5},
        {"-0", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"00000000002147483647", 2147483647},
        {"$10", 16},
        {"x10", 16},
        {"X10", 16},
        {"0x10", 16},
        {"0X10", 16},
        {"$ff", 255},
        {"$FFFFFFFF", -1},
        {"$80000000", -2147483647 - 1},
        {"$7FFFFFFF", 2147483647},
        {"$000000010", 16},  // leading zeros are not significant digits
        {" $1A", 26},
    };
    for (const IntegerCase& c : cases) {
        EXPECT_EQ(ParseInteger(c.text), c.value) << "text: '" << c.text << "'";
        EXPECT_EQ(ParseIntegerOr(c.text, 99), c.value) << "text: '" << c.text << "'";
    }
}

TEST_F(NumberText, ParseIntegerRejectsWithTheWholeTextInTheMessage) {
    const std::vector<std::string> rejected = {
        "",      " ",    "-",    "+",        "42 ", "\t42", "4 2",        "2147483648", "-2147483649", "99999999999",
        "12abc", "-$10", "+$10", "$",        "0x",  "x",    "$100000000", "$G",         "1.0",         "1e3",
        "--1",   "0x-1", "$ 1",  "\xB1\xED",
    };
    for (const std::string& text : rejected) {
        try {
            ParseInteger(text);
            ADD_FAILURE() << "accepted: '" << text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + text + "' is not a valid integer value");
        }
        EXPECT_EQ(ParseIntegerOr(text, -7), -7) << "text: '" << text << "'";
    }
}

struct FloatCase {
    std::string text;
    double value;
};

TEST_F(NumberText, ParseFloatReadsDigitsSeparatorAndExponent) {
    const std::vector<FloatCase> cases = {
        {"0", 0.0},
        {" 12.5 ", 12.5},
        {"12.5", 12.5},
        {"-12.5", -12.5},
        {"+3", 3.0},
        {"1e3", 1000.0},
        {"1E3", 1000.0},
        {"1e+3", 1000.0},
        {"1e-3", 0.001},
        {"2.5e-1", 0.25},
        {".", 0.0},
        {"5.", 5.0},
        {".5", 0.5},
        {"-.5", -0.5},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"007.50", 7.5},
        {"0.1", 0.1},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        {"0.000000000000000000000000000001", 1e-30},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"1e-400", 0.0},
    };
    for (const FloatCase& c : cases) {
        double value = -1.0;
        ASSERT_TRUE(TryParseFloat(c.text, value)) << "text: '" << c.text << "'";
        EXPECT_EQ(value, c.value) << "text: '" << c.text << "'";
        EXPECT_EQ(ParseFloat(c.text), c.value) << "text: '" << c.text << "'";
    }
    EXPECT_TRUE(std::signbit(ParseFloat("-0")));
}

TEST_F(NumberText, ParseFloatRejectsWithTheWholeTextInTheMessage) {
    const std::vector<std::string> rejected = {
        "",      " ",     "-",     "+",   "e5",  "1,234.5", "12.5\t", "\t12.5", "1.2.3", "1e5000", "1e-5000",
        "1e499", "1e309", "12abc", "$10", "1 2", "--1",     "1e++3",  "INF",    "NAN",   "0x10",   "¥1",
    };
    for (const std::string& text : rejected) {
        double value = 0.0;
        EXPECT_FALSE(TryParseFloat(text, value)) << "text: '" << text << "'";
        try {
            ParseFloat(text);
            ADD_FAILURE() << "accepted: '" << text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + text + "' is not a valid floating point value");
        }
    }
}

TEST_F(NumberText, ParseFloatIsCorrectlyRoundedForEveryWidth) {
    // Digits on either side of the separator (and none on one side), signs, blanks around: the
    // double nearest to the value, as strtod gives it.
    std::mt19937_64 random(2007);
    for (int i = 0; i < 200000; ++i) {
        const int intDigits = static_cast<int>(random() % 14);
        const int fracDigits = static_cast<int>(random() % 14);
        if (intDigits + fracDigits == 0) continue;
        std::string text;
        if (random() % 3 == 0) text += random() % 2 ? '-' : '+';
        for (int d = 0; d < intDigits; ++d) text += static_cast<char>('0' + random() % 10);
        if (fracDigits > 0 || random() % 2) text += '.';
        for (int d = 0; d < fracDigits; ++d) text += static_cast<char>('0' + random() % 10);
        const double expected = std::strtod(text.c_str(), nullptr);
        double value = 0;
        ASSERT_TRUE(TryParseFloat(" " + text + "  ", value)) << text;
        ASSERT_EQ(std::memcmp(&value, &expected, sizeof expected), 0) << text << ": " << value << " not " << expected;
    }
}

TEST_F(NumberText, ParseFloatUsesTheLocaleSeparatorOnly) {
    SetLocaleDecimalSeparator(',');
    EXPECT_EQ(ParseFloat("12,5"), 12.5);
    EXPECT_EQ(ParseFloat(","), 0.0);
    double value = 0.0;
    EXPECT_FALSE(TryParseFloat("12.5", value));
    EXPECT_FALSE(TryParseFloat("1.234,5", value));
}

struct FormatCase {
    double value;
    std::string text;
};

TEST_F(NumberText, FormatFloatGeneralWritesFifteenSignificantDigits) {
    const std::vector<FormatCase> cases = {
        {0.0, "0"},
        {-0.0, "0"},
        {100.0, "100"},
        {100.00, "100"},
        {0.5, "0.5"},
        {-2.5, "-2.5"},
        {1234.5678, "1234.5678"},
        {0.000123, "0.000123"},
        {0.0000123, "1.23E-5"},
        {0.00001, "1E-5"},
        {0.0001, "0.0001"},
        {0.001, "0.001"},
        {1e15, "1E15"},
        {999999999999999.0, "999999999999999"},
        {1234567890123456.0, "1.23456789012346E15"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {0.1 + 0.2, "0.3"},
        {-1.0 / 3.0, "-0.333333333333333"},
        {123456789012345.0, "123456789012345"},
        {100000000000000.0, "100000000000000"},
        {9999999999999999.0, "1E16"},
        {999999999999999.9, "1E15"},        // the carry out of the first digit
        {0.99999999999999999, "1"},         // the same double as 1
        {0.99999999999999989, "1"},         // rounds up at the 16th digit, carries to 1
        {9.9999999999999995e-5, "0.0001"},  // rounding lifts it into fixed notation
        {1e100, "1E100"},
        {1.5e-300, "1.5E-300"},
        {-4.2e-10, "-4.2E-10"},
        {1e-323, "9.88131291682493E-324"},
        {1.7976931348623157e308, "1.79769313486232E308"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {12345678.9, "12345678.9"},
        {0.1, "0.1"},
        {1.1, "1.1"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(FormatFloatGeneral(c.value), c.text) << "value: " << c.value;
        std::string appended = "x";
        AppendFloatGeneral(appended, c.value);
        EXPECT_EQ(appended, "x" + c.text);
    }
}

// The rule written out plainly over printf's 18 significant digits, in scientific form only:
// "d1.d2..dnEe" with e = E - 1, for comparing digits and exponent with FormatFloatGeneral.
std::string ReferenceDigits(double magnitude) {
    char sci[40];
    std::snprintf(sci, sizeof sci, "%.17e", magnitude);
    std::string digits = std::string(1, sci[0]) + std::string(sci + 2, 17);
    int exponent = std::atoi(sci + 20);
    digits.resize(16);
    if (digits[15] >= '5') {
        int k = 14;
        while (k >= 0 && digits[k] == '9') digits[k--] = '0';
        if (k >= 0) {
            ++digits[k];
        } else {
            digits = "1";
            ++exponent;
        }
    }
    digits.resize(std::min<std::size_t>(digits.size(), 15));
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return digits.substr(0, 1) + (digits.size() > 1 ? "." + digits.substr(1) : "") + "E" + std::to_string(exponent);
}

// A general number text in the reference's form: "-0.00123" and "1.23E-3" both give "1.23E-3".
std::string Scientific(const std::string& text) {
    std::size_t e = text.find('E');
    std::string mantissa = text.substr(0, e);
    int exponent = e == std::string::npos ? 0 : std::atoi(text.c_str() + e + 1);
    if (!mantissa.empty() && mantissa[0] == '-') mantissa.erase(0, 1);
    std::size_t point = mantissa.find('.');
    std::string intPart = mantissa.substr(0, point);
    std::string digits = intPart + (point == std::string::npos ? "" : mantissa.substr(point + 1));
    exponent += static_cast<int>(intPart.size()) - 1;
    while (digits.size() > 1 && digits[0] == '0') {
        digits.erase(0, 1);
        --exponent;
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return digits.substr(0, 1) + (digits.size() > 1 ? "." + digits.substr(1) : "") + "E" + std::to_string(exponent);
}

TEST_F(NumberText, FormatFloatGeneralMatchesTheEighteenDigitRuleEverywhere) {
    // Random bit patterns over the whole range (subnormals too), and values with few digits (money
    // amounts, scaled counts) with their neighbours one unit in the last place away, where the
    // rounding at the 16th digit decides.
    std::mt19937_64 random(531);
    std::vector<double> values;
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value) && value != 0.0) values.push_back(std::fabs(value));
        bits &= (1ULL << 52) - 1;  // a subnormal
        std::memcpy(&value, &bits, sizeof value);
        if (value != 0.0) values.push_back(value);
    }
    for (int i = 0; i < 20000; ++i) {
        double cents = static_cast<double>(random() % 100000000000ULL) / 100.0;
        double scaled = static_cast<double>(random() % 1000) * std::pow(10.0, static_cast<int>(random() % 40) - 20);
        for (double value : {cents, scaled}) {
            if (value == 0.0) continue;
            values.push_back(value);
            values.push_back(std::nextafter(value, 0.0));
            values.push_back(std::nextafter(value, 1e308));
        }
    }
    for (double value : values) {
        ASSERT_EQ(Scientific(FormatFloatGeneral(value)), ReferenceDigits(value)) << "value: " << value;
    }
}

// The whole general text by the rule over printf's digits: fixed notation for exponents -4 to 14
// of the scientific form, otherwise mantissa and exponent.
std::string ReferenceText(double value, char separator) {
    if (value == 0.0) return "0";
    std::string sci = ReferenceDigits(std::fabs(value));
    const std::size_t e = sci.find('E');
    const int exponent = std::atoi(sci.c_str() + e + 1);
    std::string digits = sci.substr(0, 1) + (e > 1 ? sci.substr(2, e - 2) : "");
    std::string text = value < 0 ? "-" : "";
    if (exponent >= 0 && exponent <= 14) {
        const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= intDigits) return text + digits + std::string(intDigits - digits.size(), '0');
        return text + digits.substr(0, intDigits) + separator + digits.substr(intDigits);
    }
    if (exponent < 0 && exponent >= -4) return text + "0" + separator + std::string(-exponent - 1, '0') + digits;
    return text + digits.substr(0, 1) + (digits.size() > 1 ? separator + digits.substr(1) : "") + "E" +
           std::to_string(exponent);
}

TEST_F(NumberText, FormatFloatGeneralOfShortDecimalsIsTheirOwnText) {
    // Decimals of 1 to 17 significant digits at every scale that the fixed notation reaches and a
    // little beyond, as a dBase numeric field or a money amount holds them, read as the data
    // source reads them; with their neighbours one unit in the last place away, and values that
    // are the result of arithmetic on them.
    std::mt19937_64 random(936);
    for (char separator : {'.', ','}) {
        SetLocaleDecimalSeparator(separator);
        for (int i = 0; i < 200000; ++i) {
            const int digits = 1 + static_cast<int>(random() % 17);
            std::uint64_t units = random() % 100000000000000000ULL;
            for (int d = digits; d < 17; ++d) units /= 10;
            const int decimals = static_cast<int>(random() % 22);
            std::string text = std::to_string(units);
            if (decimals > 0) {
                if (text.size() <= static_cast<std::size_t>(decimals))
                    text.insert(0, static_cast<std::size_t>(decimals) + 1 - text.size(), '0');
                text.insert(text.size() - static_cast<std::size_t>(decimals), ".");
            }
            if (random() % 4 == 0) text.insert(0, "-");
            double value = 0;
            std::from_chars(text.data(), text.data() + text.size(), value);
            for (double v : {value, std::nextafter(value, 0.0), std::nextafter(value, 1e308), value * 3, value + 1}) {
                ASSERT_EQ(FormatFloatGeneral(v), ReferenceText(v, separator)) << "text " << text << ", value " << v;
            }
        }
    }
}

TEST_F(NumberText, GeneralFloatTextsAreTheOnesThatComeBackUnchanged) {
    // Texts built from pieces that come near the rule's edges (zeros before and after, 14 to 16
    // digits, signs, both separators, exponents, blanks): every text the check accepts comes back
    // unchanged from ParseFloat and FormatFloatGeneral; and the general text of every short
    // decimal in fixed notation is accepted, so the check saves the work where it can.
    std::mt19937_64 random(8);
    const char* pieces[] = {"0",       "00", "000", "1", "9", "5", "12",  "123456789", "1234567",
                            "0000001", "-",  "+",   ".", ",", "E", "E-5", " "};
    for (char separator : {'.', ','}) {
        SetLocaleDecimalSeparator(separator);
        for (const char* t : {"0", "-0", "0.5", "0.0001", "0.00001", "1000", "1.0", "1.", "00.5", ".5", "-0.5",
                              "123456789012345", "1234567890123456", "0.123456789012345", "0.0123456789012345",
                              "12345678901234.5", "123456789012345.5", ""}) {
            std::string text = t;
            for (char& c : text)
                if (c == '.') c = separator;
            double value = 0;
            const bool same = TryParseFloat(text, value) && FormatFloatGeneral(value) == text;
            if (IsGeneralFloatText(text)) {
                EXPECT_TRUE(same) << text;
            }
        }
        for (int i = 0; i < 300000; ++i) {
            std::string text;
            const int count = 1 + static_cast<int>(random() % 6);
            for (int k = 0; k < count; ++k) text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
            if (!IsGeneralFloatText(text)) continue;
            double value = 0;
            ASSERT_TRUE(TryParseFloat(text, value)) << text;
            ASSERT_EQ(FormatFloatGeneral(value), text);
        }
        for (int i = 0; i < 100000; ++i) {
            const double value =
                static_cast<double>(static_cast<std::int64_t>(random() % 2000000000000001ULL) - 1000000000000000LL) /
                std::pow(10.0, static_cast<int>(random() % 19));
            const std::string text = FormatFloatGeneral(value);
            if (text.find('E') != std::string::npos) continue;
            ASSERT_TRUE(IsGeneralFloatText(text)) << text;
        }
    }
}

TEST_F(NumberText, FormatFloatGeneralWritesTheLocaleSeparator) {
    SetLocaleDecimalSeparator(',');
    EXPECT_EQ(FormatFloatGeneral(-2.5), "-2,5");
    EXPECT_EQ(FormatFloatGeneral(0.000123), "0,000123");
    EXPECT_EQ(FormatFloatGeneral(1234567890123456.0), "1,23456789012346E15");
    EXPECT_EQ(FormatFloatGeneral(1234567.0), "1234567");  // no grouping
}

TEST_F(NumberText, ParsedValuesPlusOneFormatCleanly) {
    EXPECT_EQ(FormatFloatGeneral(ParseFloat("9") + 1), "10");
    EXPECT_EQ(FormatFloatGeneral(ParseFloat("0.1") + 1), "1.1");
    EXPECT_EQ(FormatFloatGeneral(ParseFloat("1234.56") * 100), "123456");
}

TEST_F(NumberText, FormatIntegerIsPlainDecimal) {
    EXPECT_EQ(FormatInteger(0), "0");
    EXPECT_EQ(FormatInteger(42), "42");
    EXPECT_EQ(FormatInteger(-42), "-42");
    EXPECT_EQ(FormatInteger(2147483647), "2147483647");
    EXPECT_EQ(FormatInteger(-2147483647 - 1), "-2147483648");
}

TEST_F(NumberText, SeparatorCanBeSetAndRefreshed) {
    SetLocaleDecimalSeparator(',');
    EXPECT_EQ(LocaleDecimalSeparator(), ',');
    RefreshLocaleDecimalSeparator();  // the test program runs in the C locale
    EXPECT_EQ(LocaleDecimalSeparator(), '.');
}

}  // namespace
}  // namespace korvat
