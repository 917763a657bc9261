// Decimal: exact decimal numbers as base-10^9 limbs and a scale.
#include "core/text/Decimal.h"

#include <algorithm>
#include <cstddef>

namespace korvat {
namespace {

// A limb plus another limb plus a carry stays below 2*10^9, which fits in uint32. A limb times a
// factor up to 10^8, plus a carry, fits in uint64.
constexpr std::uint32_t kBase = 1000000000u;
constexpr int kLimbDigits = 9;
// Indexed by the leftover shift, 1..8, in AlignScale.
constexpr std::uint32_t kPow10[kLimbDigits + 1] = {1,      10,      100,      1000,      10000,
                                                   100000, 1000000, 10000000, 100000000, 1000000000};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal digits of a magnitude, most significant first, without leading zeros ("" for zero).
std::string Digits(const std::vector<std::uint32_t>& limbs) {
    std::string out;
    if (limbs.empty()) return out;
    // The top limb is written unpadded and every lower limb is padded to nine digits. For example,
    // limbs {5, 12} give "12000000005".
    out = std::to_string(limbs.back());
    for (std::size_t i = limbs.size() - 1; i-- > 0;) {
        std::string part = std::to_string(limbs[i]);
        out.append(static_cast<std::size_t>(kLimbDigits) - part.size(), '0');
        out += part;
    }
    return out;
}

// Limbs of a digit string (most significant first).
std::vector<std::uint32_t> LimbsOf(std::string_view digits) {
    std::vector<std::uint32_t> limbs;
    limbs.reserve(digits.size() / kLimbDigits + 1);
    std::size_t end = digits.size();
    while (end > 0) {
        // Groups of nine digits are cut from the right. For example, "1234567890123" gives limbs
        // {567890123, 1234}.
        const std::size_t start = end >= kLimbDigits ? end - kLimbDigits : 0;
        std::uint32_t limb = 0;
        for (std::size_t k = start; k < end; ++k) limb = limb * 10 + static_cast<std::uint32_t>(digits[k] - '0');
        limbs.push_back(limb);
        end = start;
    }
    while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
    return limbs;
}

}  // namespace

std::optional<Decimal> Decimal::Parse(std::string_view text, char separator) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == ' ') ++i;
    // An empty or all-blank text gives the default zero, not nullopt.
    if (i == n) return Decimal();
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    std::string digits;
    std::size_t intDigits = 0, fracDigits = 0;
    while (i < n && IsDigit(text[i])) {
        digits.push_back(text[i++]);
        ++intDigits;
    }
    bool sawSeparator = false;
    if (i < n && text[i] == separator) {
        sawSeparator = true;
        ++i;
        while (i < n && IsDigit(text[i])) {
            digits.push_back(text[i++]);
            ++fracDigits;
        }
    }
    // ParseFloat's grammar: at least one digit before the separator, or a separator (".5", "5.").
    if (intDigits == 0 && !sawSeparator) return std::nullopt;
    // Rejects a separator with no digits on either side, such as "." or "-.".
    if (intDigits == 0 && fracDigits == 0) return std::nullopt;
    long long exponent = 0;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        if (i == n || !IsDigit(text[i])) return std::nullopt;
        while (i < n && IsDigit(text[i])) {
            exponent = exponent * 10 + (text[i] - '0');
            // The check runs after each digit, so a long run of exponent digits cannot overflow
            // long long. Any exponent above 4000 is rejected.
            if (exponent > kMaxDigits * 4LL) return std::nullopt;
            ++i;
        }
        if (negativeExponent) exponent = -exponent;
    }
    while (i < n && text[i] == ' ') ++i;
    if (i != n) return std::nullopt;

    // Leading zeros carry no value; trailing fractional zeros keep the scale honest but are dropped
    // here too, so that the size limit speaks of the value only.
    std::size_t lead = 0;
    while (lead < digits.size() && digits[lead] == '0') ++lead;
    // Example: "1.2500e1" has digits "12500", fracDigits 4 and exponent 1, so scale is 3. The loop
    // below drops two zeros, leaving "125" with scale 1, which is 12.5.
    long long scale = static_cast<long long>(fracDigits) - exponent;
    std::size_t end = digits.size();
    // Trailing zeros are dropped only while scale stays positive, so the zeros of "1500" are kept.
    while (end > lead && digits[end - 1] == '0' && scale > 0) {
        --end;
        --scale;
    }
    Decimal d;
    // All digits were zeros. The default Decimal is returned, so "-0" is not negative.
    if (end == lead) return d;  // zero, whatever its sign and exponent
    std::string significant = digits.substr(lead, end - lead);
    // A negative scale is written out as zeros. For example, "1.5e3" gives "15" with scale -2,
    // which becomes "1500" with scale 0.
    if (scale < 0) {
        if (static_cast<long long>(significant.size()) - scale > kMaxDigits) return std::nullopt;
        significant.append(static_cast<std::size_t>(-scale), '0');
        scale = 0;
    }
    if (scale > kMaxDigits || static_cast<long long>(significant.size()) > kMaxDigits) return std::nullopt;
    d.negative_ = negative;
    d.scale_ = static_cast<int>(scale);
    d.limbs_ = LimbsOf(significant);
    return d;
}

bool Decimal::IsZero() const { return limbs_.empty(); }

void Decimal::Trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
    // A zero magnitude always loses its sign, so there is no negative zero.
    if (limbs_.empty()) negative_ = false;
}

// Multiplies the coefficient by 10^(scale - scale_) so that the value keeps and the scale grows.
void Decimal::AlignScale(int scale) {
    if (scale <= scale_) return;
    int shift = scale - scale_;
    scale_ = scale;
    if (limbs_.empty()) return;
    // Whole limbs first, then the rest by one multiplication.
    const int wholeLimbs = shift / kLimbDigits;
    // Each zero limb inserted at the low end multiplies the value by 10^9. For example, a shift of
    // 11 inserts one limb and then multiplies by 100.
    if (wholeLimbs > 0) limbs_.insert(limbs_.begin(), static_cast<std::size_t>(wholeLimbs), 0u);
    shift %= kLimbDigits;
    if (shift == 0) return;
    const std::uint64_t factor = kPow10[shift];
    std::uint64_t carry = 0;
    for (auto& limb : limbs_) {
        const std::uint64_t v = static_cast<std::uint64_t>(limb) * factor + carry;
        limb = static_cast<std::uint32_t>(v % kBase);
        carry = v / kBase;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
}

int CompareMagnitude(const Decimal& a, const Decimal& b) {
    // Counting limbs is enough because neither side has leading zero limbs and both have the same
    // scale.
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (std::size_t i = a.limbs_.size(); i-- > 0;) {
        if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
}

void Decimal::AddMagnitude(const Decimal& other) {
    if (limbs_.size() < other.limbs_.size()) limbs_.resize(other.limbs_.size(), 0u);
    std::uint32_t carry = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
        std::uint32_t v = limbs_[i] + carry + (i < other.limbs_.size() ? other.limbs_[i] : 0u);
        carry = v >= kBase ? 1u : 0u;
        limbs_[i] = v - carry * kBase;
        // Once there is no carry and other has no more limbs, the higher limbs stay unchanged.
        if (carry == 0 && i >= other.limbs_.size()) break;
    }
    if (carry != 0) limbs_.push_back(carry);
}

void Decimal::SubtractMagnitude(const Decimal& other) {
    std::uint32_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
        const std::uint32_t sub = (i < other.limbs_.size() ? other.limbs_[i] : 0u) + borrow;
        if (limbs_[i] >= sub) {
            limbs_[i] -= sub;
            borrow = 0;
        } else {
            // limbs_[i] + kBase stays below 2*10^9, so the uint32 arithmetic does not wrap.
            limbs_[i] = limbs_[i] + kBase - sub;
            borrow = 1;
        }
        if (borrow == 0 && i >= other.limbs_.size()) break;
    }
    // Subtraction can leave zero limbs at the top, and Trim removes them.
    Trim();
}

Decimal& Decimal::operator+=(const Decimal& other) {
    if (other.limbs_.empty()) return *this;
    // Both sides are brought to the larger scale. When this scale is the larger one, a copy of
    // other is aligned and the call recurses with equal scales.
    if (other.scale_ != scale_) {
        if (other.scale_ > scale_) {
            AlignScale(other.scale_);
        } else {
            Decimal aligned = other;
            aligned.AlignScale(scale_);
            return *this += aligned;
        }
    }
    // If this is zero, it takes other's magnitude and sign. Its scale already matches other's
    // after the alignment above.
    if (limbs_.empty()) {
        limbs_ = other.limbs_;
        negative_ = other.negative_;
        return *this;
    }
    if (negative_ == other.negative_) {
        AddMagnitude(other);
    } else if (CompareMagnitude(*this, other) >= 0) {
        SubtractMagnitude(other);
    } else {
        // Here |other| > |this|, so the result keeps other's sign. Its scale equals this scale
        // after alignment.
        Decimal result = other;
        result.SubtractMagnitude(*this);
        result.scale_ = scale_;
        *this = std::move(result);
    }
    Trim();
    return *this;
}

Decimal& Decimal::operator-=(const Decimal& other) { return *this += -other; }

Decimal Decimal::operator-() const {
    Decimal d = *this;
    if (!d.limbs_.empty()) d.negative_ = !d.negative_;
    return d;
}

int Compare(const Decimal& a, const Decimal& b) {
    // Goes through the difference, so only the values count: 1.50 - 1.5 is zero.
    const Decimal difference = a - b;
    if (difference.IsZero()) return 0;
    return difference.negative_ ? -1 : 1;
}

std::string Decimal::ToText(int decimals, char separator) const {
    if (decimals < 0) decimals = 0;
    std::string digits = Digits(limbs_);
    // Round to `decimals` places: drop the extra digits, adding one when the first dropped is 5 or more.
    if (scale_ > decimals) {
        // Example: 1.25 (limbs {125}, scale 2) with decimals 1. drop is 1 and the dropped digit is
        // '5', so "12" rounds up to "13", written as "1.3". The magnitude is rounded and the sign
        // is added later, so rounding is half away from zero.
        const std::size_t drop = static_cast<std::size_t>(scale_ - decimals);
        bool roundUp = false;
        if (digits.size() >= drop) {
            roundUp = digits[digits.size() - drop] >= '5';
            digits.resize(digits.size() - drop);
        } else {
            digits.clear();  // below half a unit of the last place kept
        }
        if (roundUp) {
            std::size_t k = digits.size();
            while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
            if (k == 0)
                digits.insert(digits.begin(), '1');
            else
                ++digits[k - 1];
        }
    } else {
        digits.append(static_cast<std::size_t>(decimals - scale_), '0');
    }
    // digits now holds the value x 10^decimals.
    const std::size_t width = static_cast<std::size_t>(decimals) + 1;
    // Pads so at least one digit comes before the separator. For example, 0.05 with decimals 2 has
    // digits "5", which become "005" and are written "0.05".
    if (digits.size() < width) digits.insert(digits.begin(), width - digits.size(), '0');
    // Drops the sign when the rounded value is zero. For example, -0.004 with decimals 2 gives
    // "0.00".
    const bool zero = std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });
    std::string out;
    if (negative_ && !zero) out.push_back('-');
    out.append(digits, 0, digits.size() - static_cast<std::size_t>(decimals));
    if (decimals > 0) {
        out.push_back(separator);
        out.append(digits, digits.size() - static_cast<std::size_t>(decimals), std::string::npos);
    }
    return out;
}

std::string Decimal::ToExactText(char separator) const {
    // ToText at the value's own scale drops no digits, so nothing is rounded. Trailing zeros are
    // stripped only when scale_ > 0, so "100" keeps its zeros, while a sum such as 1.25 + 0.25
    // (scale 2) gives "1.5".
    std::string text = ToText(scale_, separator);
    if (scale_ > 0) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == separator) text.pop_back();
    }
    return text;
}

}  // namespace korvat
