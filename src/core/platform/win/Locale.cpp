// Locale facts on Windows: the user's decimal symbol and short date pattern (Control Panel,
// Region; under Wine HKCU\Control Panel\International, sDecimal and sShortDate).
#include "core/platform/Locale.h"

#include <windows.h>

namespace korvat::platform {
namespace {

std::string UserLocaleInfo(LCTYPE type) {
    char buffer[128];
    const int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer);
    if (n <= 1) return std::string();
    return std::string(buffer, static_cast<std::size_t>(n - 1));  // without the terminating zero
}

}  // namespace

char ReadLocaleDecimalSeparator() {
    // As on POSIX: the first byte, and the period where the user's symbol is empty or not ASCII.
    const std::string symbol = UserLocaleInfo(LOCALE_SDECIMAL);
    if (symbol.empty()) return '.';
    const auto first = static_cast<unsigned char>(symbol[0]);
    if (first == 0 || first > 0x7F) return '.';
    return static_cast<char>(first);
}

std::string ShortDatePattern() {
    const std::string pattern = UserLocaleInfo(LOCALE_SSHORTDATE);
    return pattern.empty() ? std::string("yyyy-MM-dd") : pattern;
}

}  // namespace korvat::platform
