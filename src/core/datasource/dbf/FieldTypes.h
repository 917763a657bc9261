// The dBase field types the codec reads: one row per type code, with its stored length and the
// column type the SQL module declares for it. Every part that treats types differently (header
// validation, the value decoder, the module's columns and updates, test tables) reads this table.
#pragma once

#include <cstdint>

namespace korvat::dbf {

// Column types declared to SQLite. The reader turns values into their text forms by these names.
inline constexpr const char* kDeclCharacter = "TEXT";     // C: the stored bytes without padding
inline constexpr const char* kDeclMemo = "CLOB";          // M: the whole memo text
inline constexpr const char* kDeclInteger = "INTEGER";    // N/F without decimals, I
inline constexpr const char* kDeclReal = "REAL";          // N/F with decimals, B, Y
inline constexpr const char* kDeclDate = "DATE";          // D: 'YYYY-MM-DD'
inline constexpr const char* kDeclDateTime = "DATETIME";  // T: 'YYYY-MM-DD HH:MM:SS'
inline constexpr const char* kDeclLogical = "BOOLEAN";    // L: 1 or 0

// How the stored bytes of a type are read.
enum class StoredForm {
    Character,  // GBK text padded with blanks (or zero bytes) on the right
    Numeric,    // decimal number text, right-aligned
    Date,       // YYYYMMDD
    Logical,    // one of T t Y y F f N n, else null
    Memo,       // block number of the memo file: ten ASCII digits, or u32 little-endian (4 bytes)
    Int32,      // FoxPro integer, little-endian
    Double,     // FoxPro double, little-endian
    Currency,   // FoxPro currency: int64 ten-thousandths, little-endian
    DateTime,   // FoxPro date-time: Julian day and milliseconds, u32 little-endian each
};

struct FieldType {
    char code;
    StoredForm form;
    std::uint32_t fixedLength;         // the only length a field of this type may have; 0: any from 1 up
    const char* declared;              // column type declared to SQLite
    const char* declaredWithDecimals;  // the same for a field with a non-zero decimals byte
    bool updatable;                    // an UPDATE may assign it (character fields only)
};

// The row of a type code; nullptr for a type the codec does not read.
const FieldType* FindFieldType(char code);

// The declared column type of a field of that type and decimals byte ("" for an unknown type).
const char* DeclaredType(char code, std::uint8_t decimals);

}  // namespace korvat::dbf
