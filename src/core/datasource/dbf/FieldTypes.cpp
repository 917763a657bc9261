// The table of dBase field types.
#include "core/datasource/dbf/FieldTypes.h"

#include <array>

namespace korvat::dbf {
namespace {

constexpr FieldType kFieldTypes[] = {
    // code form                  fixed  declared        with decimals   updatable
    {'C', StoredForm::Character, 0, kDeclCharacter, kDeclCharacter, true},
    {'N', StoredForm::Numeric, 0, kDeclInteger, kDeclReal, false},
    {'F', StoredForm::Numeric, 0, kDeclInteger, kDeclReal, false},
    {'D', StoredForm::Date, 8, kDeclDate, kDeclDate, false},
    {'L', StoredForm::Logical, 1, kDeclLogical, kDeclLogical, false},
    {'M', StoredForm::Memo, 0, kDeclMemo, kDeclMemo, false},
    {'I', StoredForm::Int32, 4, kDeclInteger, kDeclInteger, false},
    {'B', StoredForm::Double, 8, kDeclReal, kDeclReal, false},
    {'Y', StoredForm::Currency, 8, kDeclReal, kDeclReal, false},
    {'T', StoredForm::DateTime, 8, kDeclDateTime, kDeclDateTime, false},
};

// The rows by type byte, so a lookup per value costs one load.
constexpr std::array<const FieldType*, 256> kByCode = [] {
    std::array<const FieldType*, 256> byCode{};
    for (const FieldType& type : kFieldTypes) byCode[static_cast<unsigned char>(type.code)] = &type;
    return byCode;
}();

}  // namespace

const FieldType* FindFieldType(char code) { return kByCode[static_cast<unsigned char>(code)]; }

const char* DeclaredType(char code, std::uint8_t decimals) {
    const FieldType* type = FindFieldType(code);
    if (type == nullptr) return "";
    return decimals == 0 ? type->declared : type->declaredWithDecimals;
}

}  // namespace korvat::dbf
