// Conversion between GBK and the terminal's encoding, with iconv.
#include "Terminal.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace korvat::cli {
namespace {

const char* TerminalCodeset() {
    const char* cs = nl_langinfo(CODESET);
    if (cs == nullptr || *cs == 0 || std::strcmp(cs, "ANSI_X3.4-1968") == 0 || std::strcmp(cs, "ASCII") == 0)
        return "UTF-8";
    return cs;
}

// One converter per direction, opened at the first use and kept: opening one loads the character
// set's module, which can fail later on when memory has run short, and then an outcome text such as
// "转换失败，数据源不符合要求！" would reach the terminal as raw GBK bytes.
iconv_t Converter(const char* to, const char* from) {
    static iconv_t toTerminal = reinterpret_cast<iconv_t>(-1), fromTerminal = reinterpret_cast<iconv_t>(-1);
    iconv_t& cd = std::strcmp(from, "GBK") == 0 ? toTerminal : fromTerminal;
    if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open(to, from);
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv(cd, nullptr, nullptr, nullptr, nullptr);  // initial state
    return cd;
}

std::string Convert(std::string_view text, const char* to, const char* from) {
    iconv_t cd = Converter(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
    std::string out;
    out.resize(text.size() * 4 + 16);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1)) {
            if (errno == E2BIG) break;  // cannot happen with 4x room
            // An invalid or incomplete sequence: show one '?' and step over one byte.
            if (outLeft == 0) break;
            *dst++ = '?';
            --outLeft;
            ++in;
            --inLeft;
        }
    }
    out.resize(out.size() - outLeft);
    return out;
}

bool IsValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t more = c < 0x80             ? 0
                                 : (c & 0xE0) == 0xC0 ? 1
                                 : (c & 0xF0) == 0xE0 ? 2
                                 : (c & 0xF8) == 0xF0 ? 3
                                                      : 4;
        if (more == 4 || s.size() - i < more + 1) return false;
        for (std::size_t k = 1; k <= more; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += more + 1;
    }
    return true;
}

}  // namespace

std::string MessageToTerminal(std::string_view message) {
    return IsValidUtf8(message) ? std::string(message) : ToTerminal(message);
}

std::string ToTerminal(std::string_view gbk) { return Convert(gbk, TerminalCodeset(), "GBK"); }
std::string FromTerminal(std::string_view text) { return Convert(text, "GBK", TerminalCodeset()); }

void PrintError(std::string_view message) { std::cerr << "korvat-cli: " << message << '\n'; }

}  // namespace korvat::cli
