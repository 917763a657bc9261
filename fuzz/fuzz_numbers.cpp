// Fuzz target: number text. Integers read and written round-trip exactly; a number read from text,
// written with 15 significant digits and read again stays within 15 digits of itself.
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "core/text/Decimal.h"
#include "core/text/Errors.h"
#include "core/text/NumberText.h"

using namespace korvat;
using namespace korvat::fuzz;

namespace {

// 15 significant digits: the relative difference stays below one unit in the 15th digit.
bool Within15Digits(double a, double b) {
    if (a == b) return true;
    const double scale = std::max(std::fabs(a), std::fabs(b));
    // Near the bottom of the double range the spacing of doubles, not 15 digits, is the limit.
    return std::fabs(a - b) <= scale * 1e-14 || std::fabs(a - b) <= 2 * std::numeric_limits<double>::denorm_min();
}

void CheckFormatted(double value) {
    const std::string text = FormatFloatGeneral(value);
    KORVAT_FUZZ_CHECK(!text.empty() && text.size() <= 32);
    if (std::isnan(value)) {
        KORVAT_FUZZ_CHECK(text == "NAN");
        return;
    }
    if (std::isinf(value)) {
        KORVAT_FUZZ_CHECK(text == (value < 0 ? "-INF" : "INF"));
        return;
    }
    // No exponent plus sign and no trailing zeros after the separator.
    KORVAT_FUZZ_CHECK(text.find("E+") == std::string::npos);
    const std::size_t e = text.find('E');
    const std::string mantissa = text.substr(0, e);
    if (mantissa.find('.') != std::string::npos) KORVAT_FUZZ_CHECK(mantissa.back() != '0' && mantissa.back() != '.');
    double back = 0;
    if (!TryParseFloat(text, back)) {
        // Only a magnitude that rounds to 15 digits beyond the largest double (1.79769313486232E308)
        // cannot be read back: reading it overflows, which fails.
        KORVAT_FUZZ_CHECK(std::fabs(value) >= 1.797693134862315e308);
        return;
    }
    KORVAT_FUZZ_CHECK(Within15Digits(value, back));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SetLocaleDecimalSeparator('.');
    const std::string_view text = AsText(data, size);

    // N1: a text read as an integer is written back by N5 and reads as the same integer.
    std::int32_t integer = 0;
    bool isInteger = true;
    try {
        integer = ParseInteger(text);
    } catch (const EConvertError& e) {
        isInteger = false;
        // The message holds the whole text (what() ends at a zero byte of it, as any C string does).
        const std::string expected = "'" + std::string(text) + "' is not a valid integer value";
        KORVAT_FUZZ_CHECK(std::string(e.what()) == expected.c_str());
    }
    KORVAT_FUZZ_CHECK(ParseIntegerOr(text, 7) == (isInteger ? integer : 7));
    if (isInteger) KORVAT_FUZZ_CHECK(ParseInteger(FormatInteger(integer)) == integer);

    // N5 then N1 for the first four bytes taken as an integer.
    if (size >= 4) {
        std::int32_t raw;
        std::memcpy(&raw, data, 4);
        KORVAT_FUZZ_CHECK(ParseInteger(FormatInteger(raw)) == raw);
    }

    // N3 then N4 then N3: within 15 digits.
    double value = 0;
    const bool isFloat = TryParseFloat(text, value);
    try {
        const double thrown = ParseFloat(text);
        KORVAT_FUZZ_CHECK(isFloat && (thrown == value || (std::isnan(thrown) && std::isnan(value))));
    } catch (const EConvertError&) {
        KORVAT_FUZZ_CHECK(!isFloat);
    }
    if (isFloat) {
        KORVAT_FUZZ_CHECK(std::isfinite(value));
        CheckFormatted(value);
    }

    // The exact decimal reads the same grammar: a blank text is zero; a text it reads that is not too
    // long for a double is a number text for N3 too, of the same value to 15 digits; its own
    // arithmetic and text are exact.
    const std::optional<Decimal> exact = Decimal::Parse(text, '.');
    if (text.find_first_not_of(' ') == std::string_view::npos) KORVAT_FUZZ_CHECK(exact && exact->IsZero());
    if (exact) {
        const std::string exactText = exact->ToExactText('.');
        const std::optional<Decimal> again = Decimal::Parse(exactText, '.');
        KORVAT_FUZZ_CHECK(again && *again == *exact && again->ToExactText('.') == exactText);
        KORVAT_FUZZ_CHECK((*exact - *exact).IsZero());
        KORVAT_FUZZ_CHECK((*exact + *exact) - *exact == *exact);
        KORVAT_FUZZ_CHECK(Compare(*exact + *Decimal::Parse("0.001", '.'), *exact) == 1);
        if (exactText.size() <= 250 && !exact->IsZero()) {
            KORVAT_FUZZ_CHECK(isFloat);
            double fromExact = 0;
            KORVAT_FUZZ_CHECK(TryParseFloat(exactText, fromExact) && Within15Digits(fromExact, value));
        }
    }

    // N4 of the first eight bytes taken as a double, whatever they hold.
    if (size >= 8) {
        double raw;
        std::memcpy(&raw, data, 8);
        CheckFormatted(raw);
    }
    return 0;
}
