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

std::string Convert(std::string_view text, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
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
    iconv_close(cd);
    return out;
}

}  // namespace

std::string ToTerminal(std::string_view gbk) { return Convert(gbk, TerminalCodeset(), "GBK"); }
std::string FromTerminal(std::string_view text) { return Convert(text, "GBK", TerminalCodeset()); }

void PrintError(std::string_view message) { std::cerr << "korvat-cli: " << message << '\n'; }

}  // namespace korvat::cli
