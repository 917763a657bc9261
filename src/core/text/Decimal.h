// Decimal: an exact decimal number of any length, for sums of amounts that must not drift as binary
// floating-point sums do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvat {

// A signed decimal number: coefficient x 10^-scale, held exactly. Adding and subtracting never
// round. The zero value is the default.
class Decimal {
  public:
    Decimal() = default;

    // Reads the number text that ParseFloat reads (blanks before and after, an optional sign,
    // digits with at most one decimal separator, at least one digit, an optional exponent E or e
    // with an optional sign), but exactly. An empty or all-blank text is zero, as a blank amount
    // counts nothing. Anything else, and an exponent whose number would need more than
    // kMaxDigits digits, gives nullopt.
    static std::optional<Decimal> Parse(std::string_view text, char separator);
    static constexpr int kMaxDigits = 1000;

    Decimal& operator+=(const Decimal& other);
    Decimal& operator-=(const Decimal& other);
    friend Decimal operator+(Decimal a, const Decimal& b) { return a += b; }
    friend Decimal operator-(Decimal a, const Decimal& b) { return a -= b; }
    Decimal operator-() const;

    bool IsZero() const;
    bool IsNegative() const { return negative_ && !IsZero(); }
    // -1, 0 or 1 as a is less than, equal to or greater than b (the scale does not matter: 1.50 == 1.5).
    friend int Compare(const Decimal& a, const Decimal& b);
    friend bool operator==(const Decimal& a, const Decimal& b) { return Compare(a, b) == 0; }

    // The value rounded half away from zero to `decimals` digits after the separator, written with
    // every one of them ("-1234.50" for decimals 2); no exponent, no thousands grouping. A value that
    // rounds to zero is written without a sign.
    std::string ToText(int decimals, char separator) const;
    // The exact value with no trailing fractional zeros ("0", "-12.5", "100").
    std::string ToExactText(char separator) const;

  private:
    void AlignScale(int scale);
    void AddMagnitude(const Decimal& other);       // |this| + |other|, same scale
    void SubtractMagnitude(const Decimal& other);  // |this| - |other|, same scale, |this| >= |other|
    void Trim();
    friend int CompareMagnitude(const Decimal& a, const Decimal& b);  // same scale

    bool negative_ = false;
    int scale_ = 0;                     // digits after the decimal point
    std::vector<std::uint32_t> limbs_;  // base 10^9, least significant first; no leading zero limbs
};

}  // namespace korvat
