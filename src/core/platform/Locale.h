// Locale facts taken from the operating system.
#pragma once

#include <string>

namespace korvat::platform {

// First byte of the process locale's numeric decimal point; '.' where the locale has none.
char ReadLocaleDecimalSeparator();

// The short date pattern for dates shown as text (yyyy, MM, dd, M, d, yy tokens). Linux has no
// GBK short date pattern, so this is "yyyy-MM-dd".
std::string ShortDatePattern();

}  // namespace korvat::platform
