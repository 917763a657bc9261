// FormatMessageA's reason texts for Win32 error codes.
#include "core/platform/win/ErrorText.h"

namespace korvat::platform::win {

std::string ErrorText(DWORD error) {
    char* buffer = nullptr;
    // The system allocates the buffer and writes its address through the cast pointer. Language 0
    // lets the system choose the language.
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer != nullptr) text.assign(buffer, length);
    if (buffer != nullptr) LocalFree(buffer);
    // Trailing line breaks, spaces and periods are stripped, so "Access is denied.\r\n" becomes
    // "Access is denied".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty()) text = "error " + std::to_string(error);
    return text;
}

}  // namespace korvat::platform::win
