// Decoders for the stored bytes of one dBase field: character, numeric, date, logical and the
// FoxPro binary types, each working on the field's bytes only and never allocating; and the one
// value decoder over them that every reader of field values calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvat::dbf {

class DbfTable;
struct FieldDescriptor;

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

// One field's value as the data source sees it:
//   C  Text: the stored bytes without padding (pointing into the record)
//   N F  Integer or Real by ParseNumeric, Null when not a number
//   D  Text "YYYY-MM-DD", Null when not a calendar day
//   T  Text "YYYY-MM-DD HH:MM:SS", Null when blank or out of range
//   L  Integer 1 or 0, Null for anything else
//   I  Integer   B  Real (Null for NaN)   Y  Real (ten-thousandths)
//   M  Text: the whole memo, Null when there is none or it is empty
// Not copyable: text may point into the value's own buffer.
struct FieldValue {
    enum Kind { Null, Integer, Real, Text } kind = Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string_view text;
    // The text lies in the table's mapped record (valid while the table is open), not in this value.
    bool textInRecord = false;

    FieldValue() = default;
    FieldValue(const FieldValue&) = delete;
    FieldValue& operator=(const FieldValue&) = delete;

    char buffer[19] = {};  // a date or date-time text
    std::string memo;      // a memo text
};

// Decodes field f of a record of table into value. Raises EDbfError for a damaged memo reference
// or memo file; a field of a type the codec does not read gives Null.
void DecodeField(const DbfTable& table, const FieldDescriptor& f, const std::uint8_t* record, FieldValue& value);

}  // namespace korvat::dbf
