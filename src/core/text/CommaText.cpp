// Comma lists: one line of items separated by commas or blanks, double quotes around items that need them.
#include "core/text/CommaText.h"

#include <string>

namespace korvat {
namespace {

// Bytes 0x01..0x20. The comma, the double quote and these bytes are all below 0x40, so they never
// occur inside a GBK double-byte character and a byte-wise scan finds the same places as a
// character-wise one.
inline bool IsBlank(char c) {
    unsigned char b = static_cast<unsigned char>(c);
    return b >= 0x01 && b <= 0x20;
}

inline bool NeedsQuotes(const std::string& item) {
    for (char c : item) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b <= 0x20 || c == '"' || c == ',') return true;
    }
    return false;
}

}  // namespace

void SplitCommaText(TStringList& list, std::string_view text) {
    list.Clear();
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && IsBlank(text[i])) ++i;
    while (i < n) {
        std::string item;
        if (text[i] == '"') {
            // Quoted item: a pair of double quotes stands for one; an unclosed item runs to the end.
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        item.push_back('"');
                        i += 2;
                    } else {
                        ++i;
                        break;
                    }
                } else {
                    item.push_back(text[i++]);
                }
            }
        } else {
            std::size_t start = i;
            while (i < n && text[i] != ',' && !IsBlank(text[i])) ++i;
            item.assign(text.substr(start, i - start));
        }
        list.Add(std::move(item));
        while (i < n && IsBlank(text[i])) ++i;
        if (i < n && text[i] == ',') {
            // A comma that ends the text stands for one more, empty item.
            if (i == n - 1) list.Add(std::string());
            ++i;
            while (i < n && IsBlank(text[i])) ++i;
        }
    }
}

std::string JoinCommaText(const TStringList& list) {
    if (list.Count() == 1 && list[0].empty()) return "\"\"";
    std::string out;
    bool first = true;
    for (const std::string& item : list) {
        if (!first) out.push_back(',');
        first = false;
        if (NeedsQuotes(item)) {
            out.push_back('"');
            for (char c : item) {
                if (c == '"') out.push_back('"');
                out.push_back(c);
            }
            out.push_back('"');
        } else {
            out += item;
        }
    }
    return out;
}

}  // namespace korvat
