// Locale facts on POSIX systems: the decimal point of the process locale and the short date pattern.
#include "core/platform/Locale.h"

#include <clocale>

namespace korvat::platform {

char ReadLocaleDecimalSeparator() {
    // The first byte of the process locale's decimal point (set by setlocale); the period where the
    // locale gives none or a separator that is not a single ASCII character.
    const std::lconv* conv = std::localeconv();
    if (conv == nullptr || conv->decimal_point == nullptr) return '.';
    unsigned char first = static_cast<unsigned char>(conv->decimal_point[0]);
    if (first == 0 || first > 0x7F) return '.';
    return static_cast<char>(first);
}

std::string ShortDatePattern() { return "yyyy-MM-dd"; }

}  // namespace korvat::platform
