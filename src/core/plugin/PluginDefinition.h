// PluginDefinition: what a loaded plug-in defines, and LoadPlugin that fills it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/StringList.h"

namespace korvat {

// The most field rows a plug-in may declare. Each row is one column of every import line; a count
// above this (up to 2147483647 fits the key) would have the load read and hold thousands of millions
// of empty rows, so it counts as 0 like a negative count: the plug-in loads without fields.
inline constexpr std::uint32_t kMaxFieldCount = 65535;

struct PluginDefinition {
    std::string SourceName;
    std::string SourceVersion;
    std::string SourceTable;
    std::string TargetName;
    std::string TargetVersion;
    std::string TargetFileName;
    std::uint32_t FieldCount = 0;  // "字段数"; a negative value or one above kMaxFieldCount counts as 0
    TStringList FieldRows;         // "字段1".."字段N" as read (not parsed)
    TStringList SelectFields;      // item 3 of every row with 4+ items whose item 3 is not "_M_" (any case)
    std::string SelectList;        // JoinCommaText(SelectFields)
    TStringList AuxNameFields;     // "辅助核算名称字段"
    TStringList AuxCodeFields;     // "辅助核算代码字段"
    std::string OrderBy;           // "OrderBy"
    // Our own optional keys: the target names (item 0 of a field row) of the columns the voucher
    // check reads; empty when the plug-in does not give them (the check then looks for the usual names).
    std::string CheckDate;           // "CheckDate"
    std::string CheckVoucherWord;    // "CheckVoucherWord"
    std::string CheckVoucherNumber;  // "CheckVoucherNumber"
    std::string CheckDebit;          // "CheckDebit"
    std::string CheckCredit;         // "CheckCredit"
    std::string CheckAccountCode;    // "CheckAccountCode"
};

// Reads a plain plug-in profile text (section "凭证") into def. Returns FieldCount != 0.
// Raises EStringListError when "Source" is not empty but "Source" or "Target" has fewer than
// three items (identity fields set up to the failing item). Fields that an empty "Source" leaves
// alone keep what an earlier load put there.
bool LoadPluginText(std::string_view plainText, PluginDefinition& def);

// Deciphers the plug-in file in memory and loads it (LoadPluginText). Raises the cipher's errors
// (EFOpenError, ECipherException) with def unchanged.
bool LoadPlugin(const std::string& path, PluginDefinition& def, std::string_view passPhrase);

}  // namespace korvat
