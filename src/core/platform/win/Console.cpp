// The console on Windows: the UTF-16 command line in the ANSI code page, console detection, and
// UTF-16 output to a console (WriteConsoleW) so that Chinese texts show whatever its code page.
#include "core/platform/Console.h"

#include <windows.h>
// CommandLineToArgvW is declared in shellapi.h, which needs windows.h first.
#include <shellapi.h>

#include <cstdio>

namespace korvat::platform {
namespace {

constexpr UINT kGbkCodePage = 936;

HANDLE StreamHandle(StdStream stream) {
    return GetStdHandle(stream == StdStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

std::wstring Widen(std::string_view text, UINT codePage) {
    if (text.empty()) return std::wstring();
    const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// UTF-16 to codePage; usedDefault tells whether a character had no representation there (it then
// became '?'). Best-fit look-alikes ("a" for "ä") are refused too: they would name another file.
std::string Narrow(std::wstring_view wide, UINT codePage, bool& usedDefault) {
    usedDefault = false;
    if (wide.empty()) return std::string();
    const bool utf = codePage == CP_UTF8;
    const DWORD flags = utf ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL defaulted = FALSE;
    BOOL* defaultedOut = utf ? nullptr : &defaulted;
    const int n = WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                      defaultedOut);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                            defaultedOut);
    usedDefault = defaulted != FALSE;
    return out;
}

std::string Recode(std::string_view text, UINT from, UINT to) {
    if (from == to) return std::string(text);
    bool usedDefault = false;
    return Narrow(Widen(text, from), to, usedDefault);
}

}  // namespace

bool ProgramArguments(int, char**, std::vector<std::string>& arguments, std::string& error) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        error = "the command line could not be read";
        return false;
    }
    arguments.clear();
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        bool usedDefault = false;
        std::string argument = Narrow(wide[i], CP_ACP, usedDefault);
        if (usedDefault) {
            error = "argument " + std::to_string(i) + " \"" + argument +
                    "\" holds characters that the ANSI code page " + std::to_string(GetACP()) +
                    " cannot represent (shown as '?'); rename the file or folder";
            ok = false;
        }
        arguments.push_back(std::move(argument));
    }
    LocalFree(wide);
    return ok;
}

bool IsTerminal(StdStream stream) {
    DWORD mode = 0;
    return GetConsoleMode(StreamHandle(stream), &mode) != FALSE;
}

std::string GbkToTerminal(std::string_view gbk) { return Recode(gbk, kGbkCodePage, GetACP()); }
std::string TerminalToGbk(std::string_view text) { return Recode(text, GetACP(), kGbkCodePage); }

void WriteText(StdStream stream, std::string_view text) {
    FILE* file = stream == StdStream::Out ? stdout : stderr;
    if (!IsTerminal(stream)) {
        std::fwrite(text.data(), 1, text.size(), file);
        return;
    }
    // Whatever the C stream holds goes first, so that the order of the texts stays.
    std::fflush(file);
    const std::wstring wide = Widen(text, CP_ACP);
    DWORD written = 0;
    WriteConsoleW(StreamHandle(stream), wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

}  // namespace korvat::platform
