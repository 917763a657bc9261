// Short date patterns: how a Date value is written as text ("yyyy-MM-dd", "yyyy/M/d", ...).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvat {

// A parsed pattern. Tokens: a run of y (three or more: the four-digit year; one or two: the year
// within its century, at least that many digits), a run of M (month) or of d (day): one letter
// without a leading zero, two or more with two digits. Text in single quotes is literal (an unclosed quote runs
// to the end); every other character is copied, GBK characters whole, so a trail byte that is a
// letter is never read as a token.
class DatePattern {
  public:
    explicit DatePattern(std::string_view pattern);
    // Appends the date's text by the pattern.
    void Append(std::string& out, int year, int month, int day) const;

  private:
    struct Piece {
        char part = 0;  // 'y', 'M', 'd' or 0 for literal
        int width = 0;
        std::string literal;
    };
    std::vector<Piece> pieces_;
};

// Reads 'YYYY-MM-DD' at the start of text (what follows, such as a time, is ignored); false when
// the text does not start so.
bool ReadIsoDate(std::string_view text, int& year, int& month, int& day);

}  // namespace korvat
