// Decoders for the stored bytes of one dBase field.
#include "core/datasource/dbf/DbfValue.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/datasource/dbf/DbfTable.h"
#include "core/datasource/dbf/FieldTypes.h"
#include "core/text/ByteOrder.h"

namespace korvat::dbf {
namespace {

// Trailing and leading padding may be spaces or zero bytes. The eight-byte fast paths compare
// against kBlanks, so they skip spaces only; zero bytes are dropped one at a time by the loops
// that follow.
bool IsPad(char c) { return c == ' ' || c == '\0'; }
constexpr char kBlanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Callers must pass m in 1..12 or kDays is indexed out of range. ParseDate checks the month
    // before it calls here. For example, IsLeapYear(1900) is false and IsLeapYear(2000) is true,
    // so February has 28 and 29 days in those years.
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Fills exactly width characters, least significant digit last. The value 7 with width 2 gives
// "07". Digits beyond width are silently dropped.
void WriteDigits(char* out, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

}  // namespace

// Example: "AB" followed by ten spaces (12 bytes). The eight-byte step leaves n = 4, and the byte
// loop then trims to 2, giving "AB". The result is a view into stored, so it lives only as long as
// those bytes.
std::string_view TrimCharacter(std::string_view stored) {
    std::size_t n = stored.size();
    // Wide blank fields are common (80-byte name and code slots left empty): step over eight blanks
    // at a time before looking at single bytes.
    while (n >= 8 && std::memcmp(stored.data() + n - 8, kBlanks, 8) == 0) n -= 8;
    while (n > 0 && IsPad(stored[n - 1])) --n;
    return stored.substr(0, n);
}

// Returns a default Number when the text is blank or not a number. DecodeField leaves such a field
// null.
Number ParseNumeric(std::string_view stored) {
    Number result;
    std::size_t b = 0, e = stored.size();
    // Numbers are right-aligned in wide fields: step over eight leading blanks at a time first.
    while (e - b >= 8 && std::memcmp(stored.data() + b, kBlanks, 8) == 0) b += 8;
    while (b < e && IsPad(stored[b])) ++b;
    while (e > b && IsPad(stored[e - 1])) --e;
    if (b == e) return result;
    const char* first = stored.data() + b;
    const char* last = stored.data() + e;
    // from_chars takes no plus sign; a sign must be followed by a digit or a period.
    bool negative = false;
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
    }
    // Rejects a bare sign and anything that does not start with a digit or period, such as "-" or
    // "-x". ".5" and "+.5" pass.
    if (first == last || !(IsDigit(*first) || *first == '.')) return result;
    // One pass over the usual shapes: digits with at most one period.
    std::uint64_t units = 0;  // the first 19 digits as an integer
    int digits = 0, decimals = 0;
    bool point = false, plain = true;
    // units keeps at most 19 digits. Longer runs still count in digits, so the fast paths below
    // are skipped and from_chars sees the full text.
    for (const char* p = first; p != last; ++p) {
        if (IsDigit(*p)) {
            if (digits < 19) units = units * 10 + static_cast<std::uint64_t>(*p - '0');
            ++digits;
            if (point) ++decimals;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            plain = false;
            break;
        }
    }
    if (plain && !point && digits <= 18) {  // below 10^18: always within 64 bits
        result.kind = Number::Integer;
        result.integer = negative ? -static_cast<std::int64_t>(units) : static_cast<std::int64_t>(units);
        return result;
    }
    // Integers of 19 or more digits go through from_chars. A magnitude above INT64_MAX, such as
    // "9999999999999999999", is not an integer here; it falls through and is returned as a Real.
    if (plain && !point) {
        std::uint64_t magnitude = 0;
        auto [end, ec] = std::from_chars(first, last, magnitude);
        if (ec == std::errc() && end == last && magnitude <= static_cast<std::uint64_t>(INT64_MAX)) {
            result.kind = Number::Integer;
            result.integer = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
            return result;
        }
    }
    // Plain decimals ("1234.56") of up to 15 digits: the digits as an integer divided by a power of
    // ten. Both are exact doubles and the division rounds correctly, which is what from_chars gives.
    static constexpr double kPowersOfTen[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // Example "1234.56": units = 123456, digits = 6, decimals = 2, giving 123456 / 1e2. decimals
    // never exceeds digits (at most 15), so the table index stays in range.
    if (plain && point && digits > 0 && digits <= 15) {
        const double value = static_cast<double>(units) / kPowersOfTen[decimals];
        result.kind = Number::Real;
        result.real = negative ? -value : value;
        return result;
    }
    // The fallback path handles exponents, text after the number, and more than 15 digits.
    // from_chars must consume every byte up to the trimmed end, or the result stays empty.
    double value = 0;
    auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec != std::errc() || end != last) return result;
    result.kind = Number::Real;
    result.real = negative ? -value : value;
    return result;
}

// Reads an eight-digit YYYYMMDD prefix. Bytes past the eighth are ignored. The date is rejected,
// and left untouched, unless the day exists in that month and year.
bool ParseDate(std::string_view stored, Date& date) {
    if (stored.size() < 8) return false;
    for (int i = 0; i < 8; ++i)
        if (!IsDigit(stored[i])) return false;
    int y = 0, m = 0, d = 0;
    for (int i = 0; i < 4; ++i) y = y * 10 + (stored[i] - '0');
    m = (stored[4] - '0') * 10 + (stored[5] - '0');
    d = (stored[6] - '0') * 10 + (stored[7] - '0');
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
    date = {y, m, d};
    return true;
}

// The first four bytes are a Julian day number and the next four are milliseconds since midnight.
// Values outside the accepted ranges return false without writing date or milliseconds.
bool ParseDateTime(std::string_view stored, Date& date, std::uint32_t& milliseconds) {
    if (stored.size() < 8) return false;
    std::uint32_t jdn = static_cast<std::uint32_t>(ReadInt32(stored.substr(0, 4)));
    std::uint32_t ms = static_cast<std::uint32_t>(ReadInt32(stored.substr(4, 4)));
    // Julian day 1721426 is 0001-01-01, 5373484 is 9999-12-31 (proleptic Gregorian).
    if (jdn < 1721426 || jdn > 5373484 || ms >= 86400000u) return false;
    // Julian day number to Gregorian calendar (Richards' algorithm).
    std::int64_t f = jdn + 1401 + (((4 * static_cast<std::int64_t>(jdn) + 274277) / 146097) * 3) / 4 - 38;
    // Integer steps of the day-number to calendar conversion. The final term of the year line adds
    // one for January and February (month 1 or 2 gives 1, later months give 0).
    std::int64_t e = 4 * f + 3;
    std::int64_t g = (e % 1461) / 4;
    std::int64_t h = 5 * g + 2;
    int day = static_cast<int>((h % 153) / 5 + 1);
    int month = static_cast<int>((h / 153 + 2) % 12 + 1);
    int year = static_cast<int>(e / 1461 - 4716 + (12 + 2 - month) / 12);
    date = {year, month, day};
    milliseconds = ms;
    return true;
}

// Returns 1 for true, 0 for false, and -1 for unset or unknown. Only the first byte counts, so a
// blank or '?' gives -1.
int ParseLogical(std::string_view stored) {
    if (stored.empty()) return -1;
    switch (stored[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
            return 1;
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            return 0;
        default:
            return -1;
    }
}

// The stored view must hold at least four bytes (eight for ReadInt64 and ReadDouble). No length
// check is made here.
std::int32_t ReadInt32(std::string_view stored) { return static_cast<std::int32_t>(LoadLe32(Bytes(stored.data()))); }

std::int64_t ReadInt64(std::string_view stored) { return static_cast<std::int64_t>(LoadLe64(Bytes(stored.data()))); }

// memcpy moves the bits into the double without breaking aliasing rules.
double ReadDouble(std::string_view stored) {
    std::uint64_t bits = LoadLe64(Bytes(stored.data()));
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// out must have room for 10 characters. No terminating zero is written.
void WriteIsoDate(const Date& date, char* out) {
    WriteDigits(out, date.year, 4);
    out[4] = '-';
    WriteDigits(out + 5, date.month, 2);
    out[7] = '-';
    WriteDigits(out + 8, date.day, 2);
}

// out must have room for 19 characters. Because ParseDateTime keeps milliseconds below 86400000,
// the hour is at most 23. Example: 3723000 ms gives 3723 s, written as 01:02:03. Leftover
// milliseconds are dropped.
void WriteIsoDateTime(const Date& date, std::uint32_t milliseconds, char* out) {
    WriteIsoDate(date, out);
    std::uint32_t seconds = milliseconds / 1000;
    out[10] = ' ';
    WriteDigits(out + 11, static_cast<int>(seconds / 3600), 2);
    out[13] = ':';
    WriteDigits(out + 14, static_cast<int>(seconds / 60 % 60), 2);
    out[16] = ':';
    WriteDigits(out + 17, static_cast<int>(seconds % 60), 2);
}

// value is reset to Null first, so any type code not found, or any stored value that fails to
// decode, ends as Null. value.text may point into the record, value.buffer or value.memo;
// textInRecord tells the caller which of these applies.
void DecodeField(const DbfTable& table, const FieldDescriptor& f, const std::uint8_t* record, FieldValue& value) {
    value.kind = FieldValue::Null;
    value.textInRecord = false;
    const FieldType* type = FindFieldType(f.type);
    if (type == nullptr) return;
    const std::string_view stored = FieldBytes(record + f.offset, f.length);
    auto text = [&value](std::string_view bytes, bool inRecord) {
        value.kind = FieldValue::Text;
        value.text = bytes;
        value.textInRecord = inRecord;
    };
    auto integer = [&value](std::int64_t v) {
        value.kind = FieldValue::Integer;
        value.integer = v;
    };
    auto real = [&value](double v) {
        value.kind = FieldValue::Real;
        value.real = v;
    };
    switch (type->form) {
        case StoredForm::Character:
            // Character text is a view into the mapped record, valid while the table is open and
            // its pages are not released.
            text(TrimCharacter(stored), true);
            break;
        case StoredForm::Numeric: {
            const Number n = ParseNumeric(stored);
            if (n.kind == Number::Integer)
                integer(n.integer);
            else if (n.kind == Number::Real)
                real(n.real);
            break;
        }
        case StoredForm::Date: {
            Date d;
            if (ParseDate(stored, d)) {
                // The date is written into the value's own buffer. The text therefore depends on
                // value staying alive, not on the record.
                WriteIsoDate(d, value.buffer);
                text(std::string_view(value.buffer, 10), false);
            }
            break;
        }
        case StoredForm::DateTime: {
            Date d;
            std::uint32_t ms = 0;
            if (ParseDateTime(stored, d, ms)) {
                WriteIsoDateTime(d, ms, value.buffer);
                text(std::string_view(value.buffer, 19), false);
            }
            break;
        }
        case StoredForm::Logical: {
            const int v = ParseLogical(stored);
            if (v >= 0) integer(v);
            break;
        }
        case StoredForm::Int32:
            integer(ReadInt32(stored));
            break;
        case StoredForm::Double: {
            const double v = ReadDouble(stored);
            // A NaN double is treated as null rather than stored as a Real.
            if (!std::isnan(v)) real(v);
            break;
        }
        case StoredForm::Currency:
            // Currency is a scaled integer with four decimal places. For example, 123450 gives
            // 12.345.
            real(static_cast<double>(ReadInt64(stored)) / 10000.0);
            break;
        case StoredForm::Memo:
            // The memo is copied into value.memo, and the text views that copy. An empty memo
            // leaves the value Null. ReadMemo's EDbfError propagates to the caller.
            value.memo = table.ReadMemo(stored);
            if (!value.memo.empty()) text(value.memo, false);
            break;
    }
}

}  // namespace korvat::dbf
