// The console on POSIX systems: argv as it is, isatty, and iconv between GBK and the locale's codeset.
#include "core/platform/Console.h"

#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace korvat::platform {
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

}  // namespace

bool ProgramArguments(int argc, char** argv, std::vector<std::string>& arguments, std::string&) {
    arguments.assign(argv, argv + argc);
    return true;
}

bool IsTerminal(StdStream stream) { return isatty(stream == StdStream::Out ? STDOUT_FILENO : STDERR_FILENO) != 0; }

std::string GbkToTerminal(std::string_view gbk) { return Convert(gbk, TerminalCodeset(), "GBK"); }
std::string TerminalToGbk(std::string_view text) { return Convert(text, "GBK", TerminalCodeset()); }

void WriteText(StdStream stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream == StdStream::Out ? stdout : stderr);
}

}  // namespace korvat::platform
