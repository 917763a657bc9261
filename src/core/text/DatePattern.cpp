// Short date patterns.
#include "core/text/DatePattern.h"

#include "core/text/Gbk.h"

namespace korvat {
namespace {

// Collects the digits least significant first in the buffer, pads with zeros up to minDigits, then
// copies the buffer back in reverse. For example, value 7 with minDigits 2 gives "07". The
// do-while writes "0" for a value of zero.
void AppendNumber(std::string& out, int value, int minDigits) {
    char buffer[12];
    int n = 0;
    do {
        buffer[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int k = n; k < minDigits; ++k) out += '0';
    while (n > 0) out += buffer[--n];
}

}  // namespace

DatePattern::DatePattern(std::string_view pattern) {
    auto literal = [&](std::string_view text) {
        // Opens a new literal piece only when the last piece is a token, so neighbouring literal
        // text shares one piece. For example, in "yyyy'/'-MM" the quoted "/" and the "-" after it
        // become one literal "/-".
        if (pieces_.empty() || pieces_.back().part != 0) pieces_.push_back({});
        pieces_.back().literal.append(text);
    };
    std::size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        if (c == 'y' || c == 'M' || c == 'd') {
            std::size_t j = i;
            while (j < pattern.size() && pattern[j] == c) ++j;
            // The length of the letter run is the token's width, so "yyyy" gives part 'y' with
            // width 4.
            pieces_.push_back({c, static_cast<int>(j - i), {}});
            i = j;
        } else if (c == '\'') {
            std::size_t j = pattern.find('\'', i + 1);
            if (j == std::string_view::npos) j = pattern.size();
            literal(pattern.substr(i + 1, j - i - 1));
            // Steps past the closing quote. An unclosed quote has already taken the rest of the
            // pattern as its literal.
            i = j < pattern.size() ? j + 1 : j;
        } else {
            // Takes a GBK lead byte together with its trail byte, so a trail byte that equals 'y',
            // 'M' or 'd' is never read as a token.
            std::size_t next = NextCharPos(pattern, i);
            literal(pattern.substr(i, next - i));
            i = next;
        }
    }
}

void DatePattern::Append(std::string& out, int year, int month, int day) const {
    for (const Piece& p : pieces_) {
        switch (p.part) {
            case 'y':
                // For example, year 2024 gives "2024" for "yyy" or "yyyy", "24" for "yy", and "24"
                // for "y". Year 2005 with "y" gives "5".
                if (p.width >= 3)
                    AppendNumber(out, year, 4);
                else
                    AppendNumber(out, year % 100, p.width);
                break;
            case 'M':
                AppendNumber(out, month, p.width >= 2 ? 2 : 1);
                break;
            case 'd':
                AppendNumber(out, day, p.width >= 2 ? 2 : 1);
                break;
            default:
                out += p.literal;
                break;
        }
    }
}

bool ReadIsoDate(std::string_view text, int& year, int& month, int& day) {
    // The length check comes first, so indexes 4 and 7 are in range. Month and day are not
    // range-checked, so "2024-13-40" is accepted.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return false;
    auto digits = [&](std::size_t from, std::size_t count, int& value) {
        value = 0;
        for (std::size_t k = from; k < from + count; ++k) {
            if (text[k] < '0' || text[k] > '9') return false;
            value = value * 10 + (text[k] - '0');
        }
        return true;
    };
    // The && chain stops at the first non-digit. For example, "2024-03-15T10:00" gives 2024, 3 and
    // 15.
    return digits(0, 4, year) && digits(5, 2, month) && digits(8, 2, day);
}

}  // namespace korvat
