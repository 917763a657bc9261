// Number text: integers and floating-point values read from and written as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvat {

// The decimal separator byte of rules ParseFloat and FormatFloatGeneral. Taken from the process
// locale's numeric decimal point by RefreshLocaleDecimalSeparator (the period where there is none).
char LocaleDecimalSeparator();
void SetLocaleDecimalSeparator(char separator);
void RefreshLocaleDecimalSeparator();
// The system announced that its settings changed (on Windows WM_SETTINGCHANGE): the locale facts
// follow the user's default locale again, and the separator is read anew for the next conversion.
void TakeSystemSettingsChange();

// Decimal or hexadecimal ($, x, X, 0x, 0X) 32-bit integer; raises EConvertError
// "'%s' is not a valid integer value".
std::int32_t ParseInteger(std::string_view text);
// As ParseInteger, but gives the default instead of raising.
std::int32_t ParseIntegerOr(std::string_view text, std::int32_t defaultValue);
// Decimal number with LocaleDecimalSeparator and an optional exponent; raises EConvertError
// "'%s' is not a valid floating point value".
double ParseFloat(std::string_view text);
// Non-throwing form for hot paths: false where ParseFloat would raise.
bool TryParseFloat(std::string_view text, double& value);
// General number text with 15 significant digits (100.00 -> 100, 0.00001 -> 1E-5).
std::string FormatFloatGeneral(double value);
// Appends the same text to out (no allocation when out has room).
void AppendFloatGeneral(std::string& out, double value);
// True when text is exactly what FormatFloatGeneral writes for a number of at most 15 significant
// digits in fixed notation ("0", "-12.5", "0.001", "1000"; not "-0", "01", "1.50", "1E-5"), so that
// FormatFloatGeneral(ParseFloat(text)) == text: such a text can be kept as it is.
bool IsGeneralFloatText(std::string_view text);
// "%d".
std::string FormatInteger(std::int32_t value);

}  // namespace korvat
