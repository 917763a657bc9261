// Decoders for the stored bytes of one dBase field: character, numeric, date, logical and the
// FoxPro binary types. Each works on the field's bytes only and never allocates.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvat::dbf {

// The field bytes as text: the stored view of length bytes at p.
inline std::string_view FieldBytes(const std::uint8_t* p, std::uint32_t length) {
    return {reinterpret_cast<const char*>(p), length};
}

// A character value: every stored byte but the trailing padding (blanks and zero bytes). GBK trail
// bytes are never 0x20 or 0x00, so no character is cut.
std::string_view TrimCharacter(std::string_view stored);

// A numeric (N, F) value. Blank, zero bytes, '*' overflow marks and any other text that is not a
// decimal number give Null. Without a period or exponent and within 64 bits: Integer.
struct Number {
    enum Kind { Null, Integer, Real } kind = Null;
    std::int64_t integer = 0;
    double real = 0;
};
Number ParseNumeric(std::string_view stored);

// A calendar date.
struct Date {
    int year = 0, month = 0, day = 0;
};
// A D value YYYYMMDD; false for blank or anything that is not a real calendar day (years 1..9999).
bool ParseDate(std::string_view stored, Date& date);
// A T value: Julian day number and milliseconds since midnight, four bytes each, little-endian.
// False for the blank (day 0) value or anything outside years 1..9999 and one day's milliseconds.
bool ParseDateTime(std::string_view stored, Date& date, std::uint32_t& milliseconds);

// An L value: 1 for T t Y y, 0 for F f N n, -1 (null) for blank, '?' and anything else.
int ParseLogical(std::string_view stored);

// FoxPro binary values, little-endian: I (int32), B (double), Y (currency: int64 ten-thousandths).
std::int32_t ReadInt32(std::string_view stored);
double ReadDouble(std::string_view stored);
std::int64_t ReadInt64(std::string_view stored);

// "YYYY-MM-DD" into out[10]; "YYYY-MM-DD HH:MM:SS" into out[19].
void WriteIsoDate(const Date& date, char* out);
void WriteIsoDateTime(const Date& date, std::uint32_t milliseconds, char* out);

}  // namespace korvat::dbf
