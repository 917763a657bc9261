// Number text: integers and floating-point values read from and written as text, and the locale's
// decimal separator they use.
#include "core/text/NumberText.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "core/platform/Locale.h"
#include "core/platform/SettingsChange.h"
#include "core/text/Errors.h"

namespace korvat {
namespace {

// 0 means "not read yet": the first use reads the process locale.
std::atomic<char> g_decimalSeparator{0};

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool TryParseInteger(std::string_view text, std::int32_t& value) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == ' ') ++i;
    if (i == n) return false;

    bool negative = false;
    bool hex = false;
    if (text[i] == '-' || text[i] == '+') {
        negative = text[i] == '-';
        ++i;
    } else if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
        hex = true;
        ++i;
    } else if (text[i] == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }

    if (i == n) return false;
    if (hex) {
        // At most eight significant digits; the 32 bits are taken as a signed integer.
        std::uint64_t acc = 0;
        for (; i < n; ++i) {
            int digit = HexValue(text[i]);
            if (digit < 0) return false;
            acc = acc * 16 + static_cast<std::uint64_t>(digit);
            if (acc > 0xFFFFFFFFu) return false;
        }
        value = static_cast<std::int32_t>(static_cast<std::uint32_t>(acc));
        return true;
    }
    std::int64_t acc = 0;
    for (; i < n; ++i) {
        if (!IsDigit(text[i])) return false;
        acc = acc * 10 + (text[i] - '0');
        if (acc > 2147483648LL) return false;
    }
    if (negative) acc = -acc;
    if (acc > 2147483647LL) return false;
    value = static_cast<std::int32_t>(acc);
    return true;
}

[[noreturn]] void RaiseFloatError(std::string_view text) {
    throw EConvertError(Message("'" + std::string(text) + "' is not a valid floating point value"));
}

// The significant digits d1..dn (n <= 15, no trailing zeros) and exponent E of a positive finite
// magnitude = 0.d1..dn x 10^E: 18 significant digits, rounded at the 16th to 15, trailing zeros dropped.
int FifteenDigits(double magnitude, char digits[18], int& exponent) {
    // to_chars is exact and, unlike printf, never uses the C locale's decimal point.
    char sci[40];

    // 18 significant digits: d.ddddddddddddddddde[+-]x, rounded exactly.
    auto written = std::to_chars(sci, sci + sizeof sci - 1, magnitude, std::chars_format::scientific, 17);
    *written.ptr = '\0';
    digits[0] = sci[0];
    std::memcpy(digits + 1, sci + 2, 17);
    // The exponent after "e": a sign, then digits.
    int e = 0;
    std::from_chars(sci + 21, written.ptr, e);
    exponent = (sci[20] == '-' ? -e : e) + 1;

    // Round at the 16th digit to 15 digits; a carry out of the first digit leaves the single digit 1.
    int count = 15;
    if (digits[15] >= '5') {
        int k = 14;
        while (k >= 0 && digits[k] == '9') {
            digits[k] = '0';
            --k;
        }
        if (k >= 0) {
            ++digits[k];
        } else {
            digits[0] = '1';
            count = 1;
            ++exponent;
        }
    }
    while (count > 1 && digits[count - 1] == '0') --count;
    return count;
}

constexpr double kPowersOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The short way for the usual values (amounts, counts, rates): when magnitude is the double nearest
// to a decimal m / 10^k with m < 10^15 (at most 15 significant digits), the 15-digit general text
// is that decimal's own text. (The double lies within half a unit in the last place, about
// 1.2e-16 of the value, from the decimal; 18-digit rounding adds less than 1e-17; so the 16th
// digit either starts a tail below 0.12 units of the 15th or one above 0.88 below the next
// decimal, and rounding at the 16th digit gives the decimal back, powers of ten included.) The
// division is exact-rounded as both operands are exact doubles, so equality proves the case.
// Writes the text without its sign and returns its length, or 0 when the short way does not apply
// (other values, or a text that would be written with an exponent).
std::size_t ShortDecimalText(char* p, double magnitude, char separator) {
    if (!(magnitude < 1e15) || magnitude < 1e-4) return 0;
    for (int k = 0; k < 16; ++k) {
        const double scaled = magnitude * kPowersOfTen[k];
        if (scaled >= 1e15) return 0;
        const double m = std::nearbyint(scaled);
        if (m / kPowersOfTen[k] != magnitude) continue;
        auto units = static_cast<std::uint64_t>(m);
        int decimals = k;
        while (decimals > 0 && units % 10 == 0) {
            units /= 10;
            --decimals;
        }
        char digits[20];
        const int count = static_cast<int>(std::to_chars(digits, digits + sizeof digits, units).ptr - digits);
        const int intDigits = count - decimals;  // the decimal's exponent in the 0.d1d2... form
        if (intDigits < -3) return 0;
        char* start = p;
        if (intDigits > 0) {
            std::memcpy(p, digits, static_cast<std::size_t>(intDigits));
            p += intDigits;
            if (decimals > 0) {
                *p++ = separator;
                std::memcpy(p, digits + intDigits, static_cast<std::size_t>(decimals));
                p += decimals;
            }
        } else {
            *p++ = '0';
            *p++ = separator;
            for (int z = 0; z < -intDigits; ++z) *p++ = '0';
            std::memcpy(p, digits, static_cast<std::size_t>(count));
            p += count;
        }
        return static_cast<std::size_t>(p - start);
    }
    return 0;
}

// Writes the general 15-digit text of value to buf (at most 32 bytes are needed); returns its length.
std::size_t FormatFloatGeneralTo(char* buf, double value) {
    if (value == 0.0) {
        buf[0] = '0';
        return 1;
    }
    char* p = buf;
    if (std::isnan(value)) {
        std::memcpy(p, "NAN", 3);
        return 3;
    }
    if (std::signbit(value)) *p++ = '-';
    if (std::isinf(value)) {
        std::memcpy(p, "INF", 3);
        return static_cast<std::size_t>(p - buf) + 3;
    }

    const char separator = LocaleDecimalSeparator();
    if (std::size_t length = ShortDecimalText(p, std::fabs(value), separator))
        return static_cast<std::size_t>(p - buf) + length;

    char digits[18];
    int exponent = 0;
    const int count = FifteenDigits(std::fabs(value), digits, exponent);

    if (exponent >= -3 && exponent <= 15) {
        if (exponent >= 1) {
            for (int k = 0; k < exponent; ++k) *p++ = k < count ? digits[k] : '0';
            if (count > exponent) {
                *p++ = separator;
                for (int k = exponent; k < count; ++k) *p++ = digits[k];
            }
        } else {
            *p++ = '0';
            *p++ = separator;
            for (int k = 0; k < -exponent; ++k) *p++ = '0';
            for (int k = 0; k < count; ++k) *p++ = digits[k];
        }
    } else {
        *p++ = digits[0];
        if (count > 1) {
            *p++ = separator;
            for (int k = 1; k < count; ++k) *p++ = digits[k];
        }
        *p++ = 'E';
        int e = exponent - 1;
        if (e < 0) {
            *p++ = '-';
            e = -e;
        }
        auto result = std::to_chars(p, p + 8, e);
        p = result.ptr;
    }
    return static_cast<std::size_t>(p - buf);
}

}  // namespace

char LocaleDecimalSeparator() {
    char separator = g_decimalSeparator.load(std::memory_order_relaxed);
    if (separator == 0) {
        separator = platform::ReadLocaleDecimalSeparator();
        g_decimalSeparator.store(separator, std::memory_order_relaxed);
    }
    return separator;
}

void SetLocaleDecimalSeparator(char separator) {
    g_decimalSeparator.store(separator == 0 ? '.' : separator, std::memory_order_relaxed);
}

void RefreshLocaleDecimalSeparator() { SetLocaleDecimalSeparator(platform::ReadLocaleDecimalSeparator()); }

void TakeSystemSettingsChange() {
    platform::ResetLocaleToUserDefault();
    RefreshLocaleDecimalSeparator();
}

std::int32_t ParseInteger(std::string_view text) {
    std::int32_t value = 0;
    if (!TryParseInteger(text, value)) {
        throw EConvertError(Message("'" + std::string(text) + "' is not a valid integer value"));
    }
    return value;
}

std::int32_t ParseIntegerOr(std::string_view text, std::int32_t defaultValue) {
    std::int32_t value = 0;
    return TryParseInteger(text, value) ? value : defaultValue;
}

bool TryParseFloat(std::string_view text, double& value) {
    const std::size_t n = text.size();
    const char separator = LocaleDecimalSeparator();
    std::size_t i = 0;
    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t intStart = i;
    while (i < n && IsDigit(text[i])) ++i;
    const std::size_t intEnd = i;
    std::size_t fracStart = i, fracEnd = i;
    bool sawSeparator = false;
    if (i < n && text[i] == separator) {
        sawSeparator = true;
        ++i;
        fracStart = i;
        while (i < n && IsDigit(text[i])) ++i;
        fracEnd = i;
    }
    if (intEnd == intStart && !sawSeparator) return false;

    int exponent = 0;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        // Digits are read only while the exponent so far is below 500; any left over fail below.
        while (i < n && IsDigit(text[i]) && exponent < 500) {
            exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (negativeExponent) exponent = -exponent;
    }
    while (i < n && text[i] == ' ') ++i;
    if (i != n) return false;

    std::size_t intLen = intEnd - intStart, fracLen = fracEnd - fracStart;
    // Up to 15 digits without an exponent: the digits as an integer divided by a power of ten, both
    // exact doubles, so the division rounds correctly as from_chars below would.
    if (exponent == 0 && intLen + fracLen <= 15) {
        std::uint64_t units = 0;
        for (std::size_t k = intStart; k < intEnd; ++k) units = units * 10 + static_cast<std::uint64_t>(text[k] - '0');
        for (std::size_t k = fracStart; k < fracEnd; ++k)
            units = units * 10 + static_cast<std::uint64_t>(text[k] - '0');
        const double parsed = static_cast<double>(units) / kPowersOfTen[fracLen];
        value = negative ? -parsed : parsed;
        return true;
    }

    // The digits as one integer, times ten to the power (exponent - fraction digits), rounded
    // correctly to double by from_chars over "digits e exponent". Leading zeros are dropped.
    std::size_t skip = 0;
    while (skip < intLen && text[intStart + skip] == '0') ++skip;
    std::size_t fracSkip = 0;
    if (skip == intLen) {
        while (fracSkip < fracLen && text[fracStart + fracSkip] == '0') ++fracSkip;
    }
    const std::size_t sigLen = (intLen - skip) + (fracLen - fracSkip);
    if (sigLen == 0) {
        value = negative ? -0.0 : 0.0;
        return true;
    }
    // value = 0.<significant digits> x 10^magnitude
    const long long scale = static_cast<long long>(exponent) - static_cast<long long>(fracLen);
    const long long magnitude = static_cast<long long>(sigLen) + scale;
    if (magnitude > 400) return false;  // far beyond the double range
    if (magnitude < -400) {
        value = negative ? -0.0 : 0.0;
        return true;
    }

    char small[256];
    std::string large;
    char* buf = small;
    const std::size_t needed = sigLen + 24;
    if (needed > sizeof small) {
        large.resize(needed);
        buf = large.data();
    }
    char* p = buf;
    if (skip < intLen) {
        std::memcpy(p, text.data() + intStart + skip, intLen - skip);
        p += intLen - skip;
        std::memcpy(p, text.data() + fracStart, fracLen);
        p += fracLen;
    } else {
        std::memcpy(p, text.data() + fracStart + fracSkip, fracLen - fracSkip);
        p += fracLen - fracSkip;
    }
    *p++ = 'e';
    p = std::to_chars(p, buf + needed, scale).ptr;

    double parsed = 0.0;
    auto result = std::from_chars(buf, p, parsed, std::chars_format::scientific);
    if (result.ec == std::errc::result_out_of_range) {
        if (magnitude > 0) return false;  // overflow
        parsed = 0.0;                     // underflow below the smallest double
    } else if (result.ec != std::errc() || result.ptr != p) {
        return false;
    }
    if (!std::isfinite(parsed)) return false;
    value = negative ? -parsed : parsed;
    return true;
}

double ParseFloat(std::string_view text) {
    double value = 0.0;
    if (!TryParseFloat(text, value)) RaiseFloatError(text);
    return value;
}

std::string FormatFloatGeneral(double value) {
    char buf[48];
    return std::string(buf, FormatFloatGeneralTo(buf, value));
}

void AppendFloatGeneral(std::string& out, double value) {
    char buf[48];
    out.append(buf, FormatFloatGeneralTo(buf, value));
}

// ParseFloat reads such a text as the double nearest to its decimal value, and FormatFloatGeneral
// writes that double as the decimal's own text (see ShortDecimalText), which is this text.
bool IsGeneralFloatText(std::string_view text) {
    if (text == "0") return true;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    const std::size_t intStart = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    const std::size_t intDigits = i - intStart;
    if (intDigits == 0) return false;
    std::size_t fracDigits = 0;
    if (i < text.size()) {
        if (text[i] != LocaleDecimalSeparator()) return false;
        ++i;
        const std::size_t fracStart = i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        fracDigits = i - fracStart;
        if (i != text.size() || fracDigits == 0 || text[i - 1] == '0') return false;  // no trailing zero
    }
    if (text[intStart] != '0') {
        // 1 to 15 integer digits, and at most 15 significant digits in all.
        return intDigits <= 15 && intDigits + fracDigits <= 15;
    }
    // Below one: "0", the separator, at most three zeros, then 1 to 15 significant digits.
    if (intDigits != 1 || fracDigits == 0) return false;
    std::size_t zeros = 0;
    while (text[intStart + 2 + zeros] == '0') ++zeros;
    return zeros <= 3 && fracDigits - zeros <= 15;
}

std::string FormatInteger(std::int32_t value) {
    char buf[16];
    auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

}  // namespace korvat
