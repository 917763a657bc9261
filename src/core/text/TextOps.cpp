// Small text operations over GBK byte strings: upper-casing, trimming, SQL quoting, searching, path parts.
#include "core/text/TextOps.h"

#include <string>

#include "core/text/Gbk.h"

namespace korvat {
namespace {

// Position of the last character (found by character, so never a trail byte) that is one of
// the given ASCII bytes; npos when there is none.
std::size_t FindLastCharOf(std::string_view text, std::string_view bytes) {
    std::size_t found = std::string_view::npos;
    // Stepping by NextCharPos visits only character starts, so a GBK trail byte equal to '\\' or
    // '/' is never taken as a match; each later match overwrites found, so the last one wins.
    for (std::size_t i = 0; i < text.size(); i = NextCharPos(text, i)) {
        if (bytes.find(text[i]) != std::string_view::npos) found = i;
    }
    return found;
}

}  // namespace

std::string UpperText(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size();) {
        std::size_t next = NextCharPos(out, i);
        // next == i + 1 marks a one-byte character, so a trail byte that happens to lie in a..z is
        // left as it is.
        if (next == i + 1 && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
        i = next;
    }
    return out;
}

std::string TrimBlanks(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string QuoteSqlText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('\'');
    for (char c : text) {
        // Each quote is doubled before it is copied: it's becomes 'it''s'.
        if (c == '\'') out.push_back('\'');
        out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

std::size_t FindBytes(std::string_view haystack, std::string_view needle) {
    // std::string_view::find would return 0 for an empty needle; this guard makes it npos instead.
    if (needle.empty()) return std::string_view::npos;
    return haystack.find(needle);
}

std::string LongHintPart(std::string_view hint) {
    for (std::size_t i = 0; i < hint.size(); i = NextCharPos(hint, i)) {
        // Only character starts are tested, and the first '|' ends the search: "Open|Opens a file"
        // gives "Opens a file".
        if (hint[i] == '|') return std::string(hint.substr(i + 1));
    }
    return std::string(hint);
}

std::string FileDirPart(std::string_view path) {
    // For "C:\\data\\a.txt" the last separator is the second backslash, giving "C:\\data\\";
    // "a.txt" has none and gives "".
    std::size_t pos = FindLastCharOf(path, "\\:/");
    if (pos == std::string_view::npos) return std::string();
    return std::string(path.substr(0, pos + 1));
}

std::string ReplaceFileExt(std::string_view path, std::string_view ext) {
    // A period counts only if nothing in the set comes after it: "a.txt" with ".csv" gives
    // "a.csv", but "dir.v\\file" ends its search at the backslash, so ".csv" is appended.
    std::size_t pos = FindLastCharOf(path, ".\\:/");
    std::string out;
    if (pos != std::string_view::npos && path[pos] == '.') {
        out.assign(path.substr(0, pos));
    } else {
        out.assign(path);
    }
    out += ext;
    return out;
}

void ReplaceChar(std::string& text, char from, char to) {
    for (char& c : text) {
        if (c == from) c = to;
    }
}

}  // namespace korvat
