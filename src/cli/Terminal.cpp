// The command line's encoding boundary over the platform's console services.
#include "Terminal.h"

#include "core/platform/Console.h"

namespace korvat::cli {
namespace {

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

// A part that may hold GBK texts and file names alike: valid UTF-8 as it is, else taken as GBK.
std::string UnsplitToTerminal(std::string_view bytes) {
    return IsValidUtf8(bytes) ? std::string(bytes) : ToTerminal(bytes);
}

}  // namespace

std::string MessageToTerminal(const Message& message) {
    // File names are shown as they are: the file system's bytes are the terminal's.
    return ShowMessage<std::string>(
        message, {&ToTerminal, [](std::string_view path) { return std::string(path); }, &UnsplitToTerminal});
}

std::string ToTerminal(std::string_view gbk) { return platform::GbkToTerminal(gbk); }
std::string FromTerminal(std::string_view text) { return platform::TerminalToGbk(text); }

void PrintOut(std::string_view text) { platform::WriteText(platform::StdStream::Out, text); }

void PrintError(std::string_view message) {
    std::string line = "korvat-cli: ";
    line.append(message);
    line.push_back('\n');
    platform::WriteText(platform::StdStream::Err, line);
}

bool IsTerminal(bool standardError) {
    return platform::IsTerminal(standardError ? platform::StdStream::Err : platform::StdStream::Out);
}

}  // namespace korvat::cli
